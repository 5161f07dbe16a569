import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Said once per scan that found a music folder away (a disk unplugged, a share not mounted):
// which folders, and that their songs are kept until they are back. The text and when it shows
// come from the library refresh.
Popup {
    id: notice

    objectName: "FolderAwayNotice"
    readonly property bool shown: Settings.awayNotice !== ""

    anchors.centerIn: parent
    width: 460
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    focus: true
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: Settings.dismissAwayNotice()

    background: DialogSurface {}

    contentItem: Column {
        width: notice.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        NeonText {
            text: "Music Folder Not Connected"
            role: Fonts.HeadlineMedium
        }
        Text {
            objectName: "folderAwayText"
            width: notice.width - 48
            text: Settings.awayNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font(Fonts.BodyMedium)
            color: Theme.textSecondary
        }
        Item {
            width: notice.width - 48
            height: okButton.height
            AbstractButton {
                id: okButton
                objectName: "folderAwayOk"
                anchors.right: parent.right
                text: "OK"
                focusPolicy: Qt.NoFocus
                leftPadding: 16
                rightPadding: 16
                topPadding: 7
                bottomPadding: 7
                onClicked: Settings.dismissAwayNotice()
                contentItem: Text {
                    text: okButton.text
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelLarge)
                    color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.border
                }
            }
        }
    }
}
