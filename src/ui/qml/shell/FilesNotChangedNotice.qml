import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Said once per attempt that left files with their old tags: which files and why, with Try
// Again. The edits stay in the library either way; what the notice lists and when it shows
// come from the runner's tag-write notice.
Popup {
    id: notice

    objectName: "FilesNotChangedNotice"
    readonly property TagWriteNotice model: LibraryRunner.tagWriteNotice
    readonly property bool shown: model.shown

    anchors.centerIn: parent
    width: 520
    modal: true
    dim: true
    padding: 0
    // Over the editing sheet whose save it answers, which may still be closing.
    z: 10
    closePolicy: Popup.CloseOnEscape
    focus: true
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: model.dismiss()

    background: DialogSurface {}

    contentItem: Column {
        spacing: 0

        Column {
            width: notice.width
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
            bottomPadding: 18
            spacing: 10

            NeonText {
                objectName: "filesNotChangedTitle"
                text: notice.model.title
                role: Fonts.HeadlineMedium
            }
            Text {
                objectName: "filesNotChangedMessage"
                width: notice.width - 48
                text: notice.model.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
            Repeater {
                model: notice.model.files
                Column {
                    objectName: "failedFile"
                    width: notice.width - 48
                    spacing: 2
                    Text {
                        objectName: "failedFileName"
                        width: parent.width
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Fonts.font(Fonts.LabelLarge)
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "failedFileReason"
                        width: parent.width
                        text: modelData.reason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: Fonts.font(Fonts.BodySmall)
                        color: Theme.danger
                    }
                    Text {
                        width: parent.width
                        text: modelData.folder
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Fonts.font(Fonts.BodySmall)
                        color: Theme.textSecondary
                    }
                }
            }
            Text {
                width: notice.width - 48
                visible: text !== ""
                text: notice.model.moreText
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.BodySmall)
                color: Theme.textSecondary
            }
        }
        Rectangle { width: notice.width; height: 1; color: Theme.divider }
        Item {
            width: notice.width
            height: buttons.height + 32

            // Beside the buttons, so the notice keeps its height and Try Again its place.
            Text {
                objectName: "filesNotChangedRetryNote"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.right: buttons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: notice.model.retryNote
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font(Fonts.BodySmall)
                color: Theme.textSecondary
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                NoticeButton {
                    objectName: "filesNotChangedOk"
                    text: "OK"
                    onClicked: notice.model.dismiss()
                }
                NoticeButton {
                    objectName: "tryAgainButton"
                    // As wide as its wider label, so "Trying…" moves neither button.
                    width: Math.max(implicitWidth, widest.advanceWidth + leftPadding + rightPadding)
                    text: notice.model.retrying ? "Trying…" : "Try Again"
                    prominent: true
                    enabled: !notice.model.retrying
                    onClicked: notice.model.tryAgain()
                    TextMetrics {
                        id: widest
                        text: "Try Again"
                        font: Fonts.font(Fonts.LabelLarge)
                    }
                }
            }
        }
    }

    component NoticeButton: AbstractButton {
        id: button
        property bool prominent: false
        focusPolicy: Qt.NoFocus
        leftPadding: 16
        rightPadding: 16
        topPadding: 7
        bottomPadding: 7
        opacity: enabled ? 1.0 : 0.5
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: button.prominent ? "black" : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: button.prominent ? Env.accentColor : "transparent"
            border.width: button.prominent ? 0 : 1
            border.color: Theme.border
        }
    }
}
