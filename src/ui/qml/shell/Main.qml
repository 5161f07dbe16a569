import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The one window: sidebar, browse column and now-playing column. Which screen shows, the pages
// over it and whether a card blocks the sides are decided by the window's C++ state.
ApplicationWindow {
    id: window

    // Mini mode: the columns beside the now-playing panel leave the layout once the window is
    // small; while it slides they keep the width the window had.
    readonly property bool isMini: MiniMode.phase === "mini"
    readonly property real sideWidth: MiniMode.hasSlideWidth ? MiniMode.slideWidth - nowPlaying.width
                                                            : window.width - nowPlaying.width

    // The menu bar sits inside the window, so the heights add it on top of the content's.
    width: 1360
    height: MiniMode.windowHeight(menuBar.implicitHeight)
    minimumWidth: MiniMode.phase === "full" ? 1100 : 320
    minimumHeight: MiniMode.minimumWindowHeight(MiniMode.phase, MiniMode.height, menuBar.implicitHeight)
    visible: true
    title: "Vorrata"
    color: Theme.background

    // What every view reads around it follows the window's models: the chosen accent and glow
    // at once, and the library's artwork generation, so a newly stored cover redraws every
    // tile that shows it.
    Binding { target: Env; property: "accent"; value: Env.accentFromStoredText(Settings.accent) }
    Binding { target: Env; property: "neonGlow"; value: Settings.neonGlow }
    Binding { target: Env; property: "artworkVersion"; value: Library.artworkToken }
    // The menu bar stays over the mini player too: its View menu is the way back to the full
    // window, so the mini window is that much taller than the panel.
    Binding { target: MiniMode; property: "menuBarHeight"; value: menuBar.implicitHeight }

    // Closing the window ends the program, so it asks first as the Quit command does.
    onClosing: (close) => { close.accepted = Commands.mayCloseWindow() }

    Action {
        id: quitCommand
        text: "Quit Vorrata"
        shortcut: "Ctrl+Q"
        onTriggered: Commands.quit()
    }
    Action {
        id: miniPlayerCommand
        text: Commands.miniPlayerTitle
        shortcut: "Ctrl+Alt+M"
        onTriggered: Commands.toggleMiniPlayer()
    }
    Action {
        id: findCommand
        text: "Find"
        shortcut: "Ctrl+F"
        enabled: Commands.canFind
        onTriggered: Commands.find()
    }
    Action {
        id: nextCommand
        text: "Next"
        shortcut: "Ctrl+Right"
        onTriggered: Commands.next()
    }
    Action {
        id: previousCommand
        text: "Previous"
        shortcut: "Ctrl+Left"
        onTriggered: Commands.previous()
    }
    Action {
        id: refreshCommand
        text: "Refresh Library"
        shortcut: "Ctrl+R"
        enabled: Commands.canRefreshLibrary
        onTriggered: Commands.refreshLibrary()
    }

    menuBar: ShellMenuBar {
        quitAction: quitCommand
        miniPlayerAction: miniPlayerCommand
        findAction: findCommand
        nextAction: nextCommand
        previousAction: previousCommand
        refreshAction: refreshCommand
        onAddFolderRequested: FolderChooser.open()
    }

    FolderChooserSheet {}
    // Every picture chosen in the window (a playlist's cover, an album's, an artist's photo),
    // over the sheet that asked for it.
    FolderChooserSheet {
        objectName: "PictureChooserSheet"
        chooser: PictureChooser
        z: 20
    }

    Sidebar {
        id: sidebar
        x: browse.x - width
        width: 240
        height: parent.height
        visible: !window.isMini
        enabled: !WindowState.isCardShown
        model: SidebarState
        selectionKind: WindowState.selectionKind
        selectionId: WindowState.selectionId
        updateAvailable: AppUpdater.updateAvailable
        select: function(kind, id) { WindowState.select(kind, id) }
        archive: function(id) { WindowState.deletePlaylist(id) }
    }

    BrowseColumn {
        id: browse
        x: nowPlaying.x - width
        width: window.sideWidth - sidebar.width
        height: parent.height
        visible: !window.isMini
    }

    NowPlayingPanel {
        id: nowPlaying
        anchors.right: parent.right
        width: 320
        height: parent.height
        enabled: !WindowState.isCardShown
    }

    // While a menu of the bar is open, a press outside it only closes it: it selects no row
    // and presses nothing under the menu. The pointer's moves still reach the rows.
    MouseArea {
        objectName: "menuBarPressHold"
        anchors.fill: parent
        z: 999
        enabled: window.menuBar.holdsPresses
        visible: enabled
        acceptedButtons: Qt.AllButtons
        onPressed: mouse => mouse.accepted = true
        onWheel: wheel => wheel.accepted = false
    }

    // Every menu of the window, drawn at the pointer over all the columns.
    NeonContextMenuHost {
        objectName: "contextMenuHost"
    }

    RemoveFromLibraryDialog {}

    NoSpaceNotice {}
    PlaybackProblemNotice {}
    FolderAwayNotice {}

    QuitQuestion {}

    FilesNotChangedNotice {}

    // The sheets are made from their files when asked for, not named here: a sheet named in
    // this file would have its types, and those of everything it holds, loaded before the
    // window's first frame, for a sheet that may never open. Each opening makes the sheet anew
    // over the request it opens for; closing lets it go.
    function openSheet(loader, file, request) {
        if (loader.active)
            loader.setSource(Qt.resolvedUrl(file), request)
        else
            loader.source = ""
    }
    Loader {
        id: albumInfoSheet
        objectName: "albumInfoSheet"
        active: WindowState.albumInfo.hasPending
        onActiveChanged: window.openSheet(albumInfoSheet, "routes/AlbumInfoRoute.qml", {})
    }

    // The row menus' info and bulk sheets, made for each opening.
    property string infoSongId
    property var editSongIds: []
    Connections {
        target: WindowState
        function onTrackInfoRequested(songId) { window.infoSongId = songId }
        function onTracksEditRequested(songIds) { window.editSongIds = songIds }
    }
    Loader {
        id: trackInfoSheet
        objectName: "trackInfoSheet"
        active: window.infoSongId !== ""
        onActiveChanged: window.openSheet(trackInfoSheet, "routes/TrackInfoRoute.qml",
                                          { songId: window.infoSongId })
    }
    Connections {
        target: trackInfoSheet.item
        function onDone() { window.infoSongId = "" }
    }
    Loader {
        id: bulkEditSheet
        objectName: "bulkEditSheet"
        active: window.editSongIds.length > 0
        onActiveChanged: window.openSheet(bulkEditSheet, "routes/BulkEditRoute.qml",
                                          { songIds: window.editSongIds })
    }
    Connections {
        target: bulkEditSheet.item
        function onDone() { window.editSongIds = [] }
    }
}
