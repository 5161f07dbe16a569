import QtQuick
import Vorrata

// One song of a detail list: number, title (and an optional second line), duration. Every
// click is classified in C++ from the modifiers held at delivery and the tap count, and handed
// to the owner as `clicked(kind)` (BrowseRules.Click); the padded row is the click target.
// The owner's model gives every text and the selected and playing roles.
Item {
    id: root

    property bool showsNumber: true
    property string number
    property string title
    property string secondary
    property bool showsSecondary: false
    property string duration
    property bool clickable: true
    signal clicked(int kind)

    implicitHeight: column.implicitHeight + 10

    Text {
        id: numberText
        objectName: "numberText"
        visible: root.showsNumber
        width: 24
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: root.number
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodySmall)
        color: Theme.textSecondary
    }
    Column {
        id: column
        x: root.showsNumber ? 36 : 0
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - x - 12 - durationText.width
        spacing: 2
        NameText {
            objectName: "titleText"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            face: Fonts.font(Fonts.BodyMedium)
            color: Theme.textPrimary
        }
        NameText {
            visible: root.showsSecondary
            width: parent.width
            text: root.secondary
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            face: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
    }
    Text {
        id: durationText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.duration
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodySmall)
        color: Theme.textSecondary
    }
    TapHandler {
        enabled: root.clickable
        // Each tap of a multi-click arrives on its own: single, then double from the second on.
        onTapped: (eventPoint, button) => root.clicked(BrowseRules.clickKind(tapCount))
    }
}
