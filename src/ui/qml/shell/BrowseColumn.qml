import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The middle column: the selection's root screen with the opened pages stacked over it,
// mirroring the window's path.
Item {
    id: column

    objectName: "BrowseColumn"
    clip: true

    // The window's clear colour is this column's ground: a black fill of its own would cover
    // half the window again at every frame.

    // Each screen is loaded by its file when it is chosen, so the window's start loads the
    // types of the screen it shows and of no other.
    Component {
        id: rootScreen
        Loader {
            readonly property string chosen: WindowState.screen
            source: chosen === "SettingsScreen" ? "../settings/SettingsScreen.qml"
                  : chosen === "SongsScreen" ? "routes/SongsRoute.qml"
                  : chosen === "ArchivedPlaylistsScreen" ? "routes/ArchivedRoute.qml"
                  : chosen === "PlaylistDetailScreen" ? "routes/SelectedPlaylistRoute.qml"
                  : chosen === "AlbumsScreen" ? "routes/AlbumsRoute.qml"
                  : chosen === "ArtistsScreen" ? "routes/ArtistsRoute.qml"
                  : chosen === "RecentlyPlayedScreen" ? "routes/RecentsRoute.qml"
                  : chosen === "DevicesScreen" ? "routes/DevicesRoute.qml"
                  : chosen === "DeviceSettingsScreen" ? "routes/DeviceRoute.qml"
                  : chosen === "WishlistScreen" ? "routes/WishlistRoute.qml"
                  : chosen === "LibraryUnavailable" ? "routes/LibraryUnavailableRoute.qml"
                  : chosen === "PlaylistUnavailable" ? "routes/PlaylistUnavailableRoute.qml"
                  : ""
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: rootScreen

        function mirror() {
            stack.pop(null, StackView.Immediate);
            const pages = WindowState.path;
            for (let i = 0; i < pages.length; ++i) {
                const kind = pages[i].kind;
                const id = pages[i].id;
                if (kind === "playlist")
                    stack.push(Qt.resolvedUrl("routes/PlaylistPageRoute.qml"), { playlistId: id },
                               StackView.Immediate);
                else if (kind === "allPlaylists")
                    stack.push(Qt.resolvedUrl("routes/AllPlaylistsRoute.qml"), {},
                               StackView.Immediate);
                else if (kind === "album")
                    stack.push(Qt.resolvedUrl("routes/AlbumPageRoute.qml"), { albumId: id },
                               StackView.Immediate);
                else if (kind === "artist")
                    stack.push(Qt.resolvedUrl("routes/ArtistPageRoute.qml"), { artistId: id },
                               StackView.Immediate);
            }
        }
    }

    Connections {
        target: WindowState
        function onPathChanged() { stack.mirror() }
    }

    SpotlightSearch {
        id: spotlight
        anchors.fill: parent
        library: Library
        player: AppPlayer
        window: WindowState
        offered: {
            const path = WindowState.path;
            return path.length > 0 && ["album", "artist", "playlist"].indexOf(path[path.length - 1].kind) >= 0;
        }
        onOpenAlbum: id => WindowState.openAlbum(id)
        onOpenArtist: id => WindowState.openArtist(id)
        onOpenPlaylist: id => WindowState.pushNamed("playlist", id)
    }

    CardOverlay {
        id: shareOverlay
        objectName: "shareOverlay"
        anchors.fill: parent
        cardKey: WindowState.shareLink.pendingId
        cardWidth: 520
        card: Component {
            ShareLinkCard {
                onImplicitHeightChanged: shareOverlay.cardHeight = Math.max(implicitHeight, 160)
            }
        }
        // Escape or the scrim close the share menu first, when it is open.
        onCloseRequested: WindowState.shareLink.dismissRequested()
    }

    // Above the share card.
    CardOverlay {
        id: addLinkOverlay
        objectName: "addLinkOverlay"
        anchors.fill: parent
        cardKey: AddLinks.pendingKey
        cardWidth: 520
        card: Component {
            AddLinkCard {
                onImplicitHeightChanged: addLinkOverlay.cardHeight = Math.max(implicitHeight, 120)
            }
        }
        onCloseRequested: AddLinks.clear()
    }
}
