import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The one window: sidebar, browse column and now-playing column. Which screen shows, the pages
// over it and whether a card blocks the sides are decided by the window's C++ state.
ApplicationWindow {
    id: window

    width: 1360
    height: 740
    minimumWidth: 1100
    minimumHeight: 740
    visible: true
    title: "Vorrata"
    color: Theme.background

    Sidebar {
        id: sidebar
        x: 0
        width: 240
        height: parent.height
        enabled: !WindowState.isCardShown
        model: SidebarState
        selectionKind: WindowState.selectionKind
        selectionId: WindowState.selectionId
        select: function(kind, id) { WindowState.selectNamed(kind, id) }
        archive: function(id) { WindowState.deletePlaylist(id) }
    }

    BrowseColumn {
        id: browse
        x: sidebar.width
        width: window.width - sidebar.width - nowPlaying.width
        height: parent.height
    }

    NowPlayingPanel {
        id: nowPlaying
        anchors.right: parent.right
        width: 320
        height: parent.height
        enabled: !WindowState.isCardShown
    }
}
