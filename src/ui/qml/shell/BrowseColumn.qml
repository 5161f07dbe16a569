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

    AppBackground {
        anchors.fill: parent
    }

    Component {
        id: rootScreen
        Loader {
            sourceComponent: WindowState.screen === "SettingsScreen" ? settingsScreen
                           : WindowState.screen === "SongsScreen" ? songsScreen
                           : WindowState.screen === "ArchivedPlaylistsScreen" ? archivedScreen
                           : WindowState.screen === "PlaylistDetailScreen" ? selectedPlaylist
                           : WindowState.screen === "AlbumsScreen" ? albumsScreen
                           : WindowState.screen === "ArtistsScreen" ? artistsScreen
                           : WindowState.screen === "RecentlyPlayedScreen" ? recentsScreen
                           : WindowState.screen === "DevicesScreen" ? devicesScreen
                           : WindowState.screen === "DeviceSettingsScreen" ? deviceScreen
                           : WindowState.screen === "WishlistScreen" ? wishlistScreen
                           : WindowState.screen === "LibraryUnavailable" ? libraryUnavailable
                           : WindowState.screen === "PlaylistUnavailable" ? playlistUnavailable
                           : null
        }
    }

    Component {
        id: settingsScreen
        SettingsScreen {}
    }

    Component {
        id: devicesScreen
        DevicesScreen {
            devices: Devices
            onSelectDevice: (id) => WindowState.selectNamed("device", id)
        }
    }

    // One page for every device: choosing another phone keeps the page and loads that phone.
    Component {
        id: deviceScreen
        DeviceSettingsScreen {
            devices: Devices
            deviceId: WindowState.selectionId
            onBack: WindowState.selectNamed("devices", "")
        }
    }

    // In place of any screen but Settings while the library cannot be read.
    Component {
        id: libraryUnavailable
        EmptyStateView {
            objectName: "LibraryUnavailable"
            title: "Library unavailable"
            systemImage: "exclamationmark.triangle"
            message: WindowState.unavailableMessage
            actionTitle: "Add a music folder"
            action: function () { WindowState.selectNamed("settings", "") }
            secondaryActionTitle: "Retry"
            secondaryAction: function () { Library.startReload() }
        }
    }

    // A selected playlist that is no longer among the active ones.
    Component {
        id: playlistUnavailable
        EmptyStateView {
            objectName: "PlaylistUnavailable"
            title: "Playlist unavailable"
            systemImage: "music.note.list"
            message: "This playlist was archived or removed."
        }
    }

    Component {
        id: wishlistScreen
        WishlistScreen {
            wishlist: Wishlist
            outlets: WishlistShop
            navigator: WindowState
        }
    }

    Component {
        id: archivedScreen
        ArchivedPlaylistsScreen {
            library: Library
            edits: LibraryEdits
        }
    }

    Component {
        id: songsScreen
        SongsScreen {
            library: Library
            edits: LibraryEdits
            player: AppPlayer
            navigator: WindowState
            onAddMusic: WindowState.selectNamed("settings")
        }
    }

    // The playlist chosen in the sidebar: its page without a way back.
    Component {
        id: selectedPlaylist
        PlaylistPage {
            library: Library
            edits: LibraryEdits
            player: AppPlayer
            navigator: WindowState
            playlistId: WindowState.selectionId
            hasBack: false
        }
    }

    Component {
        id: albumsScreen
        AlbumsScreen {
            library: Library
            actions: Actions
            onTop: stack.depth === 1
            navigator: WindowState
            onOpenAlbum: (id) => WindowState.openAlbum(id)
            onAddMusic: WindowState.selectNamed("settings")
        }
    }

    Component {
        id: artistsScreen
        ArtistsScreen {
            library: Library
            actions: Actions
            onTop: stack.depth === 1
            navigator: WindowState
            onOpenArtist: (id) => WindowState.openArtist(id)
            onAddMusic: WindowState.selectNamed("settings")
        }
    }

    Component {
        id: recentsScreen
        RecentsScreen {
            library: Library
            player: AppPlayer
            window: WindowState
            actions: Actions
            onTop: stack.depth === 1
            addMusicAction: function () { WindowState.selectNamed("settings") }
            onOpenAlbum: (id) => WindowState.openAlbum(id)
            onOpenArtist: (id) => WindowState.openArtist(id)
            onOpenPlaylist: (id) => WindowState.pushNamed("playlist", id)
            onShowAllPlaylists: WindowState.pushNamed("allPlaylists", "")
        }
    }

    Component {
        id: playlistPage
        PlaylistPage {
            library: Library
            edits: LibraryEdits
            player: AppPlayer
            navigator: WindowState
            onBack: WindowState.pop()
        }
    }

    Component {
        id: allPlaylistsPage
        PlaylistsScreen {
            library: Library
            actions: Actions
            onOpenPlaylist: id => WindowState.pushNamed("playlist", id)
        }
    }

    Component {
        id: albumPage
        AlbumDetailScreen {
            library: Library
            edits: LibraryEdits
            player: AppPlayer
            navigator: WindowState
            onBack: WindowState.pop()
        }
    }

    Component {
        id: artistPage
        ArtistDetailScreen {
            library: Library
            edits: LibraryEdits
            runner: LibraryRunner
            player: AppPlayer
            actions: Actions
            navigator: WindowState
            onBack: WindowState.pop()
            onOpenAlbum: (id) => WindowState.openAlbum(id)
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
                if (pages[i].kind === "playlist") {
                    stack.push(playlistPage, { playlistId: pages[i].id }, StackView.Immediate);
                    continue;
                }
                if (pages[i].kind === "allPlaylists") {
                    stack.push(allPlaylistsPage, {}, StackView.Immediate);
                    continue;
                }
                if (pages[i].kind === "album") {
                    stack.push(albumPage, { albumId: pages[i].id }, StackView.Immediate);
                    continue;
                }
                if (pages[i].kind === "artist") {
                    stack.push(artistPage, { artistId: pages[i].id }, StackView.Immediate);
                }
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
        shown: WindowState.shareLink.hasPending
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
        shown: AddLinks.hasPending
        cardKey: (AddLinks.pendingIsRecording ? "recording:" : "share:") + AddLinks.pendingToken
        cardWidth: 520
        card: Component {
            AddLinkCard {
                onImplicitHeightChanged: addLinkOverlay.cardHeight = Math.max(implicitHeight, 120)
            }
        }
        onCloseRequested: AddLinks.clear()
    }
}
