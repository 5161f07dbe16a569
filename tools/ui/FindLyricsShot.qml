import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The find-lyrics sheet for one song, searching the service given on the command line.
ApplicationWindow {
    width: 560
    height: 600
    visible: true
    color: "#07070A"

    FindLyricsSheet {
        songId: shotSong.id
        songTitle: shotSong.title
        songArtist: shotSong.artist
        runner: shotRunner
        lrclibBase: shotLrclibBase
        Component.onCompleted: open()
    }
}
