import QtQuick
import Vorrata

// Makes the row it fills draggable within its sidebar section. The pointer drags an invisible
// stand-in the size of the row, so the drop targets under the pointer hear every move while
// the row itself stays in its list; the list cannot take the press over for a flick.
Item {
    id: root

    property SidebarDragState dragState
    property int section: SidebarDragState.Playlists
    property string itemId
    // The list the row scrolls in, if any: it may not flick while the row is held, or it
    // would take the press over before the drag starts.
    property Flickable flickable
    readonly property alias dragging: handler.active

    anchors.fill: parent

    Item {
        id: stand
        objectName: "dragStandIn"
        width: root.width
        height: root.height
        Drag.keys: [root.dragState ? root.dragState.keyOf(root.section) : ""]
        Drag.source: root
        Drag.hotSpot.x: handler.centroid.pressPosition.x
        Drag.hotSpot.y: handler.centroid.pressPosition.y
    }

    PointHandler {
        acceptedButtons: Qt.LeftButton
        onActiveChanged: if (root.flickable) root.flickable.interactive = !active
    }
    DragHandler {
        id: handler
        target: stand
        xAxis.enabled: false
        acceptedButtons: Qt.LeftButton
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active) {
                root.dragState.startDrag(root.section, root.itemId)
                stand.Drag.active = true
            } else {
                const dropped = stand.Drag.drop() !== Qt.IgnoreAction
                root.dragState.dragEnded(root.section, dropped)
                stand.x = 0
                stand.y = 0
            }
        }
    }
}
