import QtQuick
import Vorrata
import Vorrata.App

// Stands for the add-link card: a scrim over the browse column and the card with its token.
// Built anew for each pending link, so a new link never shows the last one's state.
Item {
    id: overlay

    objectName: "AddLinkCard"
    visible: AddLinks.hasPending
    focus: visible

    Keys.onEscapePressed: AddLinks.clear()

    Rectangle {
        objectName: "scrim"
        anchors.fill: parent
        color: "#99000000"

        MouseArea {
            anchors.fill: parent
            onClicked: AddLinks.clear()
        }
    }

    Loader {
        anchors.centerIn: parent
        active: AddLinks.hasPending
        sourceComponent: Component {
            Rectangle {
                width: 380
                height: 220
                radius: 14
                color: "#14141C"
                border.color: Qt.rgba(58 / 255, 58 / 255, 70 / 255, 1)
                border.width: 1

                // Takes the clicks inside the card away from the scrim.
                MouseArea { anchors.fill: parent }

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
        }
    }
}
