import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Said once while the disk is too full to store what the person changes: the changes stay on
// screen and are stored once there is room. The text and when it shows come from the edit chain.
Popup {
    id: notice

    objectName: "NoSpaceNotice"
    readonly property bool shown: LibraryEdits.showsNoSpaceNotice

    anchors.centerIn: parent
    width: 440
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    focus: true
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: LibraryEdits.dismissNoSpaceNotice()

    background: Rectangle { color: "black" }

    contentItem: Column {
        width: notice.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        NeonText {
            text: "Disk Full"
            role: Fonts.HeadlineMedium
        }
        Text {
            objectName: "noSpaceMessage"
            width: notice.width - 48
            text: LibraryEdits.noSpaceNotice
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
                objectName: "noSpaceOk"
                anchors.right: parent.right
                text: "OK"
                focusPolicy: Qt.NoFocus
                leftPadding: 16
                rightPadding: 16
                topPadding: 7
                bottomPadding: 7
                onClicked: LibraryEdits.dismissNoSpaceNotice()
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
