import QtQuick
import Vorrata

// The "…" button of a cell: opens the window's context menu with `entries()` (called at the
// click), 6 points below the button where it stands at that moment, left edges aligned.
GlowCircleButton {
    id: root

    property var entries: function() { return [] }

    systemImage: "ellipsis"
    onClicked: {
        const corner = root.mapToItem(null, 0, root.height)
        NeonContextMenu.model.present(root.entries(), Qt.point(corner.x, corner.y + 6))
    }
}
