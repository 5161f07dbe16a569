import QtQuick
import Vorrata

// The lyrics of one song, loaded from the library; the panel makes a new pane for every song.
Item {
    id: root

    property string songId
    property Player player
    property real fontSize: 15
    property LibraryModel library
    property bool lookupOn: false
    property bool jobRunning: false
    property string resolvedSongId
    property var lyricsChange: ({})
    // While nothing of the window can be seen, the lines wait to follow the music.
    property bool held: false
    readonly property alias controller: pane

    LyricsPaneController {
        id: pane
        songId: root.songId
        library: root.library
        lookupOn: root.lookupOn
        jobRunning: root.jobRunning
        resolvedSongId: root.resolvedSongId
        lyricsChange: root.lyricsChange
    }

    LyricsView {
        anchors.fill: parent
        pane: pane
        player: root.player
        held: root.held
        fontSize: root.fontSize
    }
}
