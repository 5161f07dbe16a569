import QtQuick
import Vorrata

// One drop target of a sidebar section (a row, or the end zone below the last row): takes
// only a drag begun in this sidebar carrying the section's key, and shows the insertion mark
// along its top edge while a drop would go before it. Over a row (`isRow`) the pointer's half
// picks the place, before the row or after it (SidebarDragState.dropIndexAt). A playlist row
// (`playlistId` given) also takes a song row dragged out of a song list, which adds the song
// to the playlist.
DropArea {
    id: root

    property SidebarDragState dragState
    property int section: SidebarDragState.Playlists
    property int index
    property bool isRow: true
    property string playlistId
    // The place the drop goes to, where it was let go.
    signal committed(int at)

    keys: root.playlistId !== ""
          ? [root.dragState ? root.dragState.keyOf(root.section) : "", "text/plain"]
          : [root.dragState ? root.dragState.keyOf(root.section) : ""]

    // A song row's drag names its song by its source (see SongRow).
    function songOf(event) {
        return event.source && event.source.dragText !== undefined ? event.source.dragText : ""
    }
    function takesSong(event) {
        return root.playlistId !== ""
               && root.dragState.acceptsSong(event.keys, event.source !== null,
                                             root.songOf(event), root.playlistId)
    }

    function placeAt(y) {
        return root.dragState.dropIndexAt(root.index, y, root.isRow ? root.height : 0)
    }

    // Takes the drag state's values so the mark's binding follows them.
    function markShown(dragPlaylist, dragDevice, dropPlaylist, dropDevice) {
        return root.dragState.showsMark(root.section, root.index)
    }

    onEntered: (drag) => {
        if (root.takesSong(drag))
            return
        if (!root.dragState.accepts(root.section, drag.keys, drag.source !== null)) {
            drag.accepted = false
            return
        }
        root.dragState.enter(root.section, root.index, root.placeAt(drag.y))
    }
    onPositionChanged: (drag) => {
        if (root.dragState.accepts(root.section, drag.keys, drag.source !== null))
            root.dragState.enter(root.section, root.index, root.placeAt(drag.y))
    }
    onExited: root.dragState.exit(root.section, root.index)
    onDropped: (drop) => {
        if (root.dragState.dropSong(drop.keys, drop.source !== null, root.songOf(drop),
                                    root.playlistId)) {
            drop.acceptProposedAction()
            return
        }
        if (!root.dragState.accepts(root.section, drop.keys, drop.source !== null))
            return
        drop.acceptProposedAction()
        root.committed(root.placeAt(drop.y))
    }

    Rectangle {
        objectName: "dropMark"
        x: 8
        width: root.width - 16
        height: 2
        color: Env.accentColor
        visible: root.dragState !== null
                 && root.markShown(root.dragState.dragPlaylistId, root.dragState.dragDeviceId,
                                   root.dragState.dropPlaylistIndex, root.dragState.dropDeviceIndex)
    }
}
