import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Said when a song of the queue could not be played (its file gone or unplayable), naming it
// and, when its music folder is away, saying so; with a refresh that looks for the file and the
// way to take the song out of the library. What the player does next follows its queue,
// whatever is shown here.
Popup {
    id: notice

    objectName: "PlaybackProblemNotice"
    readonly property bool shown: PlaybackNotice.isShown

    anchors.centerIn: parent
    width: 460
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    focus: true
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: PlaybackNotice.dismiss()

    background: Rectangle { color: "black" }

    component NoticeButton: AbstractButton {
        id: button
        property bool prominent: false
        focusPolicy: Qt.NoFocus
        leftPadding: 16
        rightPadding: 16
        topPadding: 7
        bottomPadding: 7
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: button.prominent ? Theme.onAccent : Theme.textPrimary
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

    contentItem: Column {
        width: notice.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        NeonText {
            objectName: "playbackProblemHeadline"
            width: notice.width - 48
            text: PlaybackNotice.headline
            role: Fonts.HeadlineMedium
        }
        NameText {
            objectName: "playbackProblemSong"
            width: notice.width - 48
            text: PlaybackNotice.songName
            elide: Text.ElideRight
            face: Fonts.named(Fonts.OxaniumRegular, 15)
            color: Theme.textPrimary
        }
        Text {
            objectName: "playbackProblemPath"
            width: notice.width - 48
            text: PlaybackNotice.filePath
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideMiddle
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
        Text {
            objectName: "playbackProblemFolderAway"
            width: notice.width - 48
            visible: text.length > 0
            text: PlaybackNotice.folderAway
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font(Fonts.LabelLarge)
            color: Theme.textPrimary
        }
        // A file moved with its folder is found by a refresh, which keeps the song, its
        // favourite and its playlist places; removing it is the rarer answer.
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            NoticeButton {
                objectName: "playbackProblemOk"
                text: "OK"
                onClicked: PlaybackNotice.dismiss()
            }
            NoticeButton {
                objectName: "playbackProblemRemove"
                text: "Remove from Library"
                onClicked: {
                    const id = PlaybackNotice.songId
                    const title = PlaybackNotice.songTitle
                    PlaybackNotice.dismiss()
                    WindowState.removal.requestSong(id, title)
                }
            }
            NoticeButton {
                objectName: "playbackProblemRefresh"
                text: "Refresh Library"
                prominent: true
                onClicked: PlaybackNotice.refreshLibrary()
            }
        }
    }
}
