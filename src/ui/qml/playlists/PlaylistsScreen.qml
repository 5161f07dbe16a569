import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// All active playlists: the title, the filter with its count, and a grid of playlist cells;
// a click opens the playlist's page. The filter's rule is the model's (PlaylistsScreenModel).
Item {
    id: screen

    objectName: "PlaylistsScreen"

    property LibraryModel library
    // The window's cell actions (play and shuffle a playlist); none: the cells show no buttons.
    property var actions: null
    readonly property alias model: playlists
    signal openPlaylist(string id)

    PlaylistsScreenModel {
        id: playlists
        library: screen.library
    }

    Column {
        id: header
        x: 24
        y: 20
        width: screen.width - 48
        spacing: 20
        NeonText {
            text: "Playlists"
            role: Fonts.HeadlineLarge
        }
        BrowseControls {
            objectName: "playlistsControls"
            width: parent.width
            placeholder: "Search playlists..."
            count: playlists.count
            noun: "playlist"
            onSearchChanged: playlists.search = search
        }
    }

    BrowseGrid {
        id: grid
        objectName: "playlistsGrid"
        anchors.top: header.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        model: playlists.playlists
        minCellWidth: 150
        columnSpacing: 12
        rowSpacing: 16
        cellContentHeight: grid.itemWidth + 48
        view.ScrollBar.vertical: OverlayScrollBar {}
        delegate: Item {
            id: slot
            required property var modelData
            width: grid.itemWidth
            height: grid.cellContentHeight
            PlaylistCell {
                x: -6
                y: -6
                objectName: "playlistCell-" + slot.modelData.id
                playlist: slot.modelData
                size: grid.itemWidth
                actions: screen.actions
                onClicked: screen.openPlaylist(slot.modelData.id)
            }
        }
    }

    EmptyStateView {
        anchors.centerIn: parent
        visible: playlists.showsEmptyState
        title: "No playlists"
        systemImage: "music.note.list"
        message: "Playlists made in the Brellin app appear here."
    }
}
