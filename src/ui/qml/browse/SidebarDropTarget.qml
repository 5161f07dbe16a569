import QtQuick
import Vorrata

// One drop target of a sidebar section (a row, or the end zone below the last row): takes
// only a drag begun in this sidebar carrying the section's key, and shows the insertion mark
// along its top edge while such a drag hovers over it.
DropArea {
    id: root

    property SidebarDragState dragState
    property int section: SidebarDragState.Playlists
    property int index
    signal committed()

    keys: [root.dragState ? root.dragState.keyOf(root.section) : ""]

    // Takes the drag state's values so the mark's binding follows them.
    function markShown(dragPlaylist, dragDevice, dropPlaylist, dropDevice) {
        return root.dragState.showsMark(root.section, root.index)
    }

    onEntered: (drag) => {
        if (!root.dragState.accepts(root.section, drag.keys, drag.source !== null)) {
            drag.accepted = false
            return
        }
        root.dragState.enter(root.section, root.index)
    }
    onExited: root.dragState.exit(root.section, root.index)
    onDropped: (drop) => {
        if (!root.dragState.accepts(root.section, drop.keys, drop.source !== null))
            return
        drop.acceptProposedAction()
        root.committed()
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
