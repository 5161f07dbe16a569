import QtQuick
import Vorrata

// Every artist of the library as a grid of round photos; a click opens the artist's page.
Item {
    id: screen

    objectName: "ArtistsScreen"
    property LibraryModel library
    property var actions
    property bool onTop: true
    property QtObject navigator
    readonly property alias artists: artists
    readonly property alias frame: frame
    signal openArtist(string id)
    signal addMusic()

    ArtistsScreenModel {
        id: artists
        library: screen.library
    }

    BrowseGridScreen {
        id: frame
        anchors.fill: parent
        model: artists
        onTop: screen.onTop
        navigator: screen.navigator
        title: "Artists"
        placeholder: "Search artists..."
        minCellWidth: 130
        cellContentHeight: frame.grid.itemWidth + 52
        emptyTitle: "No artists"
        emptyImage: "person"
        emptyMessage: "Add a music folder in Settings and your artists will appear here."
        addMusicAction: function () { screen.addMusic() }
        cell: Item {
            required property artistValue artist
            ArtistCell {
                x: -6
                y: -6
                artist: parent.artist
                size: frame.grid.itemWidth
                showsAlbumCount: true
                actions: screen.actions
                onClicked: screen.openArtist(parent.artist.id)
            }
        }
    }
}
