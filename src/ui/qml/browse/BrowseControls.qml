import QtQuick
import Vorrata

// A search field beside the count of what the screen lists ("3 playlists"); the count keeps
// its natural width and the field gives way in a narrow window.
Item {
    id: root

    property alias search: field.text
    property alias placeholder: field.placeholder
    property int count
    property string noun

    implicitHeight: field.implicitHeight

    SearchField {
        id: field
        anchors.left: parent.left
        anchors.right: countLine.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        id: countLine
        objectName: "countLine"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: BrowseRules.countText(root.count, root.noun)
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodyMedium)
        color: Theme.textSecondary
    }
}
