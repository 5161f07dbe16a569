import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A one-line field of the editing sheets: plain text on dark grey in a rounded, bordered box.
// `textOpacity` dims the text and placeholder alone, never the box; `refused` draws the box's
// border in the danger colour while the text cannot be saved.
TextField {
    id: field

    property real textOpacity: 1.0
    property bool refused: false

    width: parent ? parent.width : implicitWidth
    font: Fonts.font(Fonts.BodyMedium)
    color: Theme.withAlpha(Theme.textPrimary, textOpacity)
    // Fainter than the text, yet readable on the field's grey (5.3 to 1).
    placeholderTextColor: Theme.withAlpha(Theme.textSecondary, 0.7 * textOpacity)
    selectByMouse: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 11
    bottomPadding: 5
    // Return ends the edit and does nothing else.
    onAccepted: focus = false
    background: Rectangle {
        radius: 10
        color: Theme.fieldFill
        border.color: field.refused ? Theme.danger : Theme.border
        border.width: 1
    }
}
