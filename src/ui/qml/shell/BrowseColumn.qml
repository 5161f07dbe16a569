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
            source: WindowState.screenUrl
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: rootScreen

        function mirror() {
            stack.pop(null, StackView.Immediate);
            const pages = WindowState.path;
            for (let i = 0; i < pages.length; ++i)
                stack.push(pages[i].url, pages[i].properties, StackView.Immediate);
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
        offered: WindowState.isSpotlightOffered
        onOpenAlbum: id => WindowState.openAlbum(id)
        onOpenArtist: id => WindowState.openArtist(id)
        onOpenPlaylist: id => WindowState.push(PushedPage.Playlist, id)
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
