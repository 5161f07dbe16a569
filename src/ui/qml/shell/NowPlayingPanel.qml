import QtQuick
import Vorrata
import Vorrata.App

// Stands for the now-playing column: the current track's title and the play state.
Rectangle {
    id: panel

    objectName: "NowPlayingPanel"
    color: "#07070A"

    // The height this stand-in needs as the mini player.
    Component.onCompleted: MiniMode.height = 420

    Rectangle {
        width: 1
        height: parent.height
        color: "#1C1C24"
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Text {
            text: "NowPlayingPanel"
            color: "#808090"
            font.pixelSize: 11
            textFormat: Text.PlainText
        }
        Text {
            text: AppPlayer.isPlaying ? "Playing" : "Paused"
            color: "#E0E0E8"
            font.pixelSize: 15
            textFormat: Text.PlainText
        }
    }
}
