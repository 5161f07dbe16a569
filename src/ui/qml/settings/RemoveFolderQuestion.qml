import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Asked before a music folder leaves the list, with the songs that would leave the library
// with it: Cancel keeps both; Remove takes the folder and those songs out, never the files.
// The question and when it shows come from the settings model.
Popup {
    id: question

    objectName: "RemoveFolderQuestion"
    readonly property bool shown: Settings.folderRemovalQuestion !== ""

    anchors.centerIn: parent
    width: 460
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    focus: true
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    // Closed by any other route (Escape): nothing is removed.
    onClosed: Settings.cancelFolderRemoval()

    background: DialogSurface {}

    component Choice: AbstractButton {
        id: choice
        property bool destructive: false
        focusPolicy: Qt.NoFocus
        leftPadding: 16
        rightPadding: 16
        topPadding: 7
        bottomPadding: 7
        contentItem: Text {
            text: choice.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: choice.destructive ? "black" : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: choice.destructive ? Theme.danger : "transparent"
            border.width: choice.destructive ? 0 : 1
            border.color: Theme.border
        }
    }

    contentItem: Column {
        width: question.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        NeonText {
            text: "Remove Music Folder"
            role: Fonts.HeadlineMedium
        }
        Text {
            objectName: "removeFolderText"
            width: question.width - 48
            text: Settings.folderRemovalQuestion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font(Fonts.BodyMedium)
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            Choice {
                objectName: "removeFolderCancel"
                text: "Cancel"
                onClicked: Settings.cancelFolderRemoval()
            }
            Choice {
                objectName: "removeFolderConfirm"
                text: "Remove"
                destructive: true
                onClicked: Settings.confirmFolderRemoval()
            }
        }
    }
}
