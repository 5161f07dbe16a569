import QtQuick
import Vorrata
import Vorrata.App

// The now-playing column of the window.
Rectangle {
    id: panel

    objectName: "NowPlayingPanel"
    color: Theme.panelFill

    // The edge towards the browse column; the mini player has no column beside it.
    Rectangle {
        objectName: "panelEdge"
        width: 1
        height: parent.height
        color: Theme.panelEdge
        visible: MiniMode.showsPanelEdge
    }

    NowPlayingContent {
        id: content
        objectName: "nowPlayingContent"
        anchors.fill: parent
        player: AppPlayer
        library: Library
        edits: LibraryEdits
        lyricsLookupOn: Settings.findLyrics
        lyricsJobRunning: LyricsJobs.isRunning
        lyricsResolvedSongId: LyricsJobs.lastResolvedSongId
        unseen: WindowCover.isUnseen
        // The artist and album lines and the menu's "Go to" entries open their page in the
        // browse column; "Share…" opens the window's share card for the playing song.
        opensArtists: true
        opensAlbums: true
        onArtistRequested: id => WindowState.openArtist(id)
        onAlbumRequested: id => WindowState.openAlbum(id)
        onShareRequested: id => WindowState.shareLink.shareTrack(id)
        // Another device's session, offered to continue here.
        offers: SyncOffers
        offerCard: Component {
            BroadcastSection {
                card: SyncOffers.card
            }
        }
        // The mini player is as tall as the panel's sections need.
        onMinimumHeightReported: height => MiniMode.height = height
        Component.onCompleted: MiniMode.height = content.model.minimumHeight
    }
}
