import QtQuick
import Vorrata

// The search over an album, artist or playlist page: offers itself to the window's Find
// while `offered`, and each Find lays a new overlay with a new, empty model over `parent`.
// Choosing an album, artist or playlist closes the overlay first, then navigates.
Item {
    id: root

    objectName: "SpotlightSearch"

    property LibraryModel library
    property Player player
    property QtObject window
    property QtObject menu: NeonContextMenu.model
    property bool offered: true
    property string placement: "spotlight"
    property bool presented: false
    readonly property Item overlay: loader.item

    signal openAlbum(string id)
    signal openArtist(string id)
    signal openPlaylist(string id)

    // Called by the window's Find command.
    function activateSearch() {
        root.presented = true;
    }

    function close() {
        root.presented = false;
    }

    onOfferedChanged: {
        if (!offered)
            presented = false;
        offer();
    }
    onWindowChanged: offer()
    Component.onCompleted: offer()
    Component.onDestruction: {
        if (root.window)
            root.window.withdrawSearch(root);
    }
    function offer() {
        if (!root.window)
            return;
        if (root.offered)
            root.window.offerSearch(root);
        else
            root.window.withdrawSearch(root);
    }

    Loader {
        id: loader
        anchors.fill: parent
        // A closed overlay goes at once, so its keys are free at once and the next opening
        // starts from an empty model.
        active: root.presented
        onLoaded: appear.restart()
        NumberAnimation {
            id: appear
            target: loader.item
            property: "opacity"
            from: 0
            to: 1
            duration: 320 // about the spotlight spring's response
            easing.type: Easing.OutCubic
        }
        sourceComponent: SearchOverlay {
            placement: root.placement
            library: root.library
            player: root.player
            window: root.window
            menu: root.menu
            onCloseRequested: root.close()
            onOpenAlbum: id => { root.close(); root.openAlbum(id); }
            onOpenArtist: id => { root.close(); root.openArtist(id); }
            onOpenPlaylist: id => { root.close(); root.openPlaylist(id); }
        }
    }
}
