import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The home screen: shelves of the albums, artists and playlists played last, or a short note
// with a way to add music once the library has loaded with nothing to show. The header's
// search button (and Find while the screen is on top) opens the search over the page; its
// rules, and the order "close the search, then open the page", are RecentsModel's.
Item {
    id: screen

    objectName: "RecentsScreen"

    property LibraryModel library
    property Player player
    property QtObject window
    property var actions
    property bool onTop: true
    // Present: the empty note offers a button that leads to where music folders are added.
    property var addMusicAction
    readonly property alias model: recents
    readonly property alias page: page
    readonly property Item overlay: searchLoader.item
    signal openAlbum(string id)
    signal openArtist(string id)
    signal openPlaylist(string id)
    signal showAllPlaylists()

    RecentsModel {
        id: recents
        library: screen.library
        onAlbumChosen: id => screen.openAlbum(id)
        onArtistChosen: id => screen.openArtist(id)
        onPlaylistChosen: id => screen.openPlaylist(id)
    }

    // Called by the window's Find command.
    function activateSearch() { recents.openSearch() }

    onOnTopChanged: offer()
    onWindowChanged: offer()
    Component.onCompleted: offer()
    Component.onDestruction: if (screen.window) screen.window.withdrawSearch(screen)
    function offer() {
        if (!screen.window)
            return
        if (screen.onTop)
            screen.window.offerSearch(screen)
        else
            screen.window.withdrawSearch(screen)
    }

    Flickable {
        id: page
        objectName: "recentsPage"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: OverlayScrollBar {}

        Column {
            id: content
            x: 24
            y: 20
            width: page.width - 48
            spacing: 24

            ScreenHeader {
                id: header
                objectName: "recentsHeader"
                width: parent.width
                title: "Recents"
                // A clear box keeps the header's height while the button is away.
                Item {
                    width: 30
                    height: 30
                    SearchButton {
                        objectName: "recentsSearchButton"
                        anchors.centerIn: parent
                        visible: !recents.isSearching
                        onActivated: recents.openSearch()
                    }
                }
            }

            Column {
                objectName: "nothingPlayed"
                visible: recents.nothingPlayed
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width
                    text: "Nothing played yet. Anything you play shows up on these shelves."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Fonts.font(Fonts.BodyLarge)
                    color: Theme.textSecondary
                }
                Rectangle {
                    objectName: "addMusicButton"
                    visible: typeof screen.addMusicAction === "function"
                    width: addLabel.implicitWidth + 28
                    height: addLabel.implicitHeight + 12
                    radius: 6
                    color: Env.accentColor
                    Text {
                        id: addLabel
                        anchors.centerIn: parent
                        text: "Add a music folder"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: "black"
                    }
                    TapHandler { onTapped: screen.addMusicAction() }
                }
            }

            Shelf {
                objectName: "albumsShelf"
                visible: recents.albums.count > 0
                width: parent.width
                title: "ALBUMS"
                rowHeight: 150 + 52 + 12
                model: recents.albums
                delegate: AlbumCell {
                    required album
                    objectName: "recentAlbum-" + album.id
                    size: 150
                    actions: screen.actions
                    onClicked: recents.chooseAlbum(album.id)
                }
            }

            Shelf {
                objectName: "artistsShelf"
                visible: recents.artists.count > 0
                width: parent.width
                title: "ARTISTS"
                rowHeight: 130 + 36 + 12
                model: recents.artists
                delegate: ArtistCell {
                    required artist
                    objectName: "recentArtist-" + artist.id
                    size: 130
                    showsAlbumCount: false
                    actions: screen.actions
                    onClicked: recents.chooseArtist(artist.id)
                }
            }

            Shelf {
                objectName: "playlistsShelf"
                visible: recents.playlists.count > 0
                width: parent.width
                title: "PLAYLISTS"
                hasSeeAll: true
                rowHeight: 150 + 48 + 12
                model: recents.playlists
                onSeeAll: screen.showAllPlaylists()
                delegate: PlaylistCell {
                    required playlist
                    objectName: "recentPlaylist-" + playlist.id
                    size: 150
                    actions: screen.actions
                    onClicked: recents.choosePlaylist(playlist.id)
                }
            }
        }
    }

    // The search hangs from the header: its field lies over the header's row.
    Loader {
        id: searchLoader
        x: 0
        y: Math.max(0, content.y - page.contentY + (header.height - 40) / 2 + 6)
        width: screen.width
        height: screen.height - y
        // Each opening starts a new, empty search.
        active: recents.isSearching
        onLoaded: appear.restart()
        NumberAnimation {
            id: appear
            target: searchLoader.item
            property: "opacity"
            from: 0
            to: 1
            duration: 320
            easing.type: Easing.OutCubic
        }
        sourceComponent: SearchOverlay {
            placement: "header"
            library: screen.library
            player: screen.player
            window: screen.window
            onCloseRequested: recents.closeSearch()
            onOpenAlbum: id => recents.chooseAlbum(id)
            onOpenArtist: id => recents.chooseArtist(id)
            onOpenPlaylist: id => recents.choosePlaylist(id)
        }
    }
}
