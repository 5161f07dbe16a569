import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A capsule button of the editing sheets: `prominent` fills it with the accent under black
// text, `destructive` fills it red; otherwise it is outlined in border grey with near-white
// text. `small` is the lyrics buttons' size. No keyboard shortcut.
AbstractButton {
    id: button

    property bool prominent: false
    property bool destructive: false
    property bool small: false
    // A button that cannot be pressed must not look as if it could.
    property real disabledOpacity: 0.4

    focusPolicy: Qt.NoFocus
    leftPadding: small ? 12 : 18
    rightPadding: small ? 12 : 18
    topPadding: small ? 6 : 7
    bottomPadding: small ? 6 : 7
    opacity: enabled ? 1.0 : disabledOpacity

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: Fonts.font(button.small ? Fonts.LabelMedium : Fonts.LabelLarge)
        color: button.prominent ? "black" : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: button.prominent ? Env.accentColor : button.destructive ? Theme.danger : "transparent"
        border.width: button.prominent || button.destructive ? 0 : 1
        border.color: Theme.border
    }
}
