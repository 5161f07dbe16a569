import QtQuick
import Vorrata

// The songs screen: the whole library in the song list; over it, once the library has
// loaded without songs, the way to Settings.
Item {
    id: screen

    objectName: "SongsScreen"
    property LibraryModel library
    property LibraryEditChain edits
    property Player player
    property QtObject navigator
    readonly property alias songs: songs
    signal addMusic()

    SongListModel {
        id: songs
        library: screen.library
        edits: screen.edits
        player: screen.player
        navigator: screen.navigator
        source: "songs"
    }

    SongListView {
        id: list
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        model: songs
        title: "Songs"
        searchExpanded: searchBar.expanded
        searchSlot: CollapsibleSearchBar {
            id: searchBar
            objectName: "songsSearch"
            placeholder: "Search songs..."
            openWidth: list.searchWidth
            text: songs.search
            expanded: songs.searchExpanded
            onTextEdited: text => songs.search = text
            onExpandRequested: songs.searchExpanded = true
            onCollapseRequested: songs.closeSearch()
            onSubmitted: songs.playFirst()
        }
    }

    // The window's Find opens the search; the list stops its now-playing walk and goes up.
    function activateSearch() {
        songs.find()
        searchBar.focusField()
    }
    Component.onCompleted: if (screen.navigator) screen.navigator.offerSearch(screen)
    Component.onDestruction: if (screen.navigator) screen.navigator.withdrawSearch(screen)

    EmptyStateView {
        id: empty
        anchors.centerIn: parent
        visible: screen.library !== null && screen.library.hasLoaded && songs.libraryEmpty
        title: "No songs"
        systemImage: "music.note"
        message: "Add a music folder in Settings and your songs will appear here."
        actionTitle: "Add a music folder"
        action: function () { screen.addMusic() }
    }
}
