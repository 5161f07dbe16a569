import QtQuick
import Vorrata

// The "…" button of a cell: opens the window's context menu 6 points below the button where
// it stands at that moment, left edges aligned. The menu is `entries()` (called at the click),
// or, for a menu a model builds, whatever the handler of `menuRequested` presents there.
GlowCircleButton {
    id: root

    property var entries: function() { return [] }
    signal menuRequested(point anchor)

    systemImage: "ellipsis"
    onClicked: {
        const corner = root.mapToItem(null, 0, root.height)
        const anchor = Qt.point(corner.x, corner.y + 6)
        root.menuRequested(anchor)
        // An empty list opens nothing, so a menu the handler opened stays.
        NeonContextMenu.model.present(root.entries(), anchor)
    }
}
