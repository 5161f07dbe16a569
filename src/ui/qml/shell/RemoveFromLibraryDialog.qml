import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Stands for the remove-from-library confirmation: what is to go, whether its files go to
// the Trash, and the two answers.
ShellSheet {
    id: dialog

    objectName: "RemoveFromLibraryDialog"
    pending: WindowState.removal.hasPending
    onDismissed: WindowState.removal.cancel()
    onAboutToShow: trash.checked = false

    Column {
        spacing: 12
        width: 340

        Text {
            text: "RemoveFromLibraryDialog"
            color: Theme.textPrimary
            font.pixelSize: 18
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: WindowState.removal.pendingKind + " " + WindowState.removal.pendingName
            color: Theme.textSecondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        CheckBox {
            id: trash
            objectName: "moveToTrash"
            text: "Move files to Trash"
        }
        Row {
            spacing: 8
            anchors.right: parent.right
            Button {
                objectName: "cancel"
                text: "Cancel"
                onClicked: WindowState.removal.cancel()
            }
            Button {
                objectName: "remove"
                text: "Remove"
                onClicked: WindowState.removal.remove(trash.checked)
            }
        }
    }
}
