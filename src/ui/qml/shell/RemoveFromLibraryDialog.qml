import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// "Remove from Library": the question about the pending song, album or artist and three
// answers; "Cancel" keeps everything, the other two remove the rows and either keep the audio
// files or move them to the Trash. The texts come from the removal model. When no Trash could
// take the files, the same dialog says why, with one "OK".
Popup {
    id: dialog

    objectName: "RemoveFromLibraryDialog"
    readonly property bool pending: WindowState.removal.hasPending
    readonly property bool problem: !pending && WindowState.removal.trashProblem !== ""
    readonly property bool shown: pending || problem

    anchors.centerIn: parent
    width: 520
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    // Escape reaches a popup only while it holds the keyboard.
    focus: true
    onShownChanged: shown ? open() : close()
    // Closed by any other route (Escape): the request goes, nothing is removed.
    onClosed: {
        if (pending)
            WindowState.removal.cancel()
        else if (problem)
            WindowState.removal.dismissTrashProblem()
    }

    background: DialogSurface {}

    contentItem: Column {
        spacing: 0

        Column {
            width: dialog.width
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
            bottomPadding: 18
            spacing: 8

            NeonText {
                objectName: "removeTitle"
                text: dialog.problem ? "Not Moved to Trash" : "Remove from Library"
                role: Fonts.HeadlineMedium
            }
            Text {
                objectName: "removeMessage"
                width: dialog.width - 48
                text: dialog.problem ? WindowState.removal.trashProblem
                                     : WindowState.removal.pendingMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
        }
        Rectangle { width: dialog.width; height: 1; color: Theme.divider }
        Item {
            width: dialog.width
            height: buttons.height + 32

            Row {
                id: buttons
                x: 24
                width: dialog.width - 48
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                RemovalButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    visible: !dialog.problem
                    text: "Cancel"
                    onClicked: WindowState.removal.cancel()
                }
                Item {
                    // Pushes the answers to the right edge: all three, or the one "OK".
                    width: Math.max(0, buttons.width - (dialog.problem
                        ? okButton.width + buttons.spacing
                        : cancelButton.width + keepButton.width + trashButton.width
                          + 3 * buttons.spacing))
                    height: 1
                }
                RemovalButton {
                    id: okButton
                    objectName: "okButton"
                    visible: dialog.problem
                    text: "OK"
                    onClicked: WindowState.removal.dismissTrashProblem()
                }
                RemovalButton {
                    id: keepButton
                    visible: !dialog.problem
                    objectName: "keepButton"
                    text: WindowState.removal.keepText
                    onClicked: WindowState.removal.remove(false)
                }
                RemovalButton {
                    id: trashButton
                    objectName: "trashButton"
                    visible: !dialog.problem
                    text: WindowState.removal.trashText
                    destructive: true
                    onClicked: WindowState.removal.remove(true)
                }
            }
        }
    }

    component RemovalButton: AbstractButton {
        id: button
        property bool destructive: false
        focusPolicy: Qt.NoFocus
        leftPadding: 16
        rightPadding: 16
        topPadding: 7
        bottomPadding: 7
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: button.destructive ? "black" : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: button.destructive ? Theme.danger : "transparent"
            border.width: button.destructive ? 0 : 1
            border.color: Theme.border
        }
    }
}
