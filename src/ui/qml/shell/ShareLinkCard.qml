import QtQuick
import Vorrata
import Vorrata.App

// Stands for the share card: its name and what is shared.
Item {
    objectName: "ShareLinkCard"

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            text: "ShareLinkCard"
            color: "#E0E0E8"
            font.pixelSize: 20
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            text: WindowState.shareLink.pendingKind + " " + WindowState.shareLink.pendingName
            color: "#9090A0"
            font.pixelSize: 14
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
