import QtQuick
import Vorrata
import Vorrata.App

// Stands for the add-link card: its name and the pending link's token.
Item {
    objectName: "AddLinkCard"

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            text: "AddLinkCard"
            color: "#E0E0E8"
            font.pixelSize: 20
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            text: (AddLinks.pendingIsRecording ? "recording " : "share ") + AddLinks.pendingToken
            color: "#9090A0"
            font.pixelSize: 14
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
