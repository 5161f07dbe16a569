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
                           : placeholder
        }
    }

    Component {
        id: settingsScreen
        SettingsScreen {}
    }

    Component {
        id: placeholder
        ScreenPlaceholder {
            name: WindowState.screen
        }
    }

    Component {
        id: archivedScreen
        ArchivedPlaylistsScreen {
            library: Library
        }
    }

    Component {
        id: songsScreen
        SongsScreen {
            library: Library
            player: AppPlayer
            navigator: WindowState
            onAddMusic: WindowState.selectNamed("settings")
        }
    }

    Component {
        id: pagePlaceholder
        ScreenPlaceholder {}
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: rootScreen

        function mirror() {
            stack.pop(null, StackView.Immediate);
            const pages = WindowState.path;
            for (let i = 0; i < pages.length; ++i) {
                stack.push(pagePlaceholder, {
                    name: pages[i].kind,
                    detail: pages[i].title.length > 0 ? pages[i].title : pages[i].id
                }, StackView.Immediate);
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
        objectName: "shareOverlay"
        anchors.fill: parent
        shown: WindowState.shareLink.hasPending
        cardKey: WindowState.shareLink.pendingId
        card: Component { ShareLinkCard {} }
        onCloseRequested: WindowState.shareLink.clear()
    }

    // Above the share card.
    CardOverlay {
        objectName: "addLinkOverlay"
        anchors.fill: parent
        shown: AddLinks.hasPending
        cardKey: (AddLinks.pendingIsRecording ? "recording:" : "share:") + AddLinks.pendingToken
        card: Component { AddLinkCard {} }
        onCloseRequested: AddLinks.clear()
    }
}
