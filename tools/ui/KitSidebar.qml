import QtQuick
import Vorrata

// The sidebar on the library, for screenshots: HOME selected, a device "not paired", the
// keyring note, a playlist being renamed, a drop mark over the second playlist row and the
// settings gear breathing.
Item {
    id: page

    width: 1360
    height: 900

    Rectangle { anchors.fill: parent; color: Theme.background }

    Sidebar {
        id: sidebar
        width: 240
        height: page.height
        model: shotSidebar
        selectionKind: Destination.RecentlyPlayed
        updateAvailable: true
    }
}
