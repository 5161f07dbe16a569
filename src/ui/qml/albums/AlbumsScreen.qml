import QtQuick
import Vorrata

// Every album of the library as a grid of covers; a click opens the album's page.
Item {
    id: screen

    objectName: "AlbumsScreen"
    property LibraryModel library
    property var actions
    property bool onTop: true
    property QtObject navigator
    readonly property alias albums: albums
    readonly property alias frame: frame
    signal openAlbum(string id)
    signal addMusic()

    AlbumsScreenModel {
        id: albums
        library: screen.library
    }

    BrowseGridScreen {
        id: frame
        anchors.fill: parent
        model: albums
        onTop: screen.onTop
        navigator: screen.navigator
        title: "Albums"
        placeholder: "Search albums..."
        minCellWidth: 150
        cellContentHeight: frame.grid.itemWidth + 52
        emptyTitle: "No albums"
        emptyImage: "record.circle"
        emptyMessage: "Add a music folder in Settings and your albums will appear here."
        addMusicAction: function () { screen.addMusic() }
        cell: Item {
            required property albumValue album
            AlbumCell {
                x: -6
                y: -6
                album: parent.album
                size: frame.grid.itemWidth
                actions: screen.actions
                onClicked: screen.openAlbum(parent.album.id)
            }
        }
    }
}
