import QtQuick
import Vorrata

// Opens the window's context menu with `entries()` (called at the click, so the menu shows
// the current state) at the right-click point. It takes only the right button: left clicks,
// hovering and the wheel reach the view beneath unchanged.
MouseArea {
    id: root

    // A function returning the entries as NeonContextMenuModel.present reads them.
    property var entries: function() { return [] }

    acceptedButtons: Qt.RightButton
    hoverEnabled: false
    onPressed: mouse => {
        const model = NeonContextMenu.model
        if (!model)
            return
        model.present(root.entries(), root.mapToItem(null, mouse.x, mouse.y))
    }
}
