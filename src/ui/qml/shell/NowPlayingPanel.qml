import QtQuick
import Vorrata
import Vorrata.App

// The now-playing column of the window.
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

    NowPlayingContent {
        anchors.fill: parent
        player: AppPlayer
        library: Library
        lyricsJobRunning: LyricsJobs.isRunning
        lyricsResolvedSongId: LyricsJobs.lastResolvedSongId
    }
}
