import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The thin scroller every list, grid and page uses: it shows while the view moves or the
// pointer is on it and hides itself when idle. Attach as ScrollBar.vertical (or horizontal)
// of any Flickable.
ScrollBar {
    id: bar

    policy: ScrollBar.AsNeeded
    minimumSize: 0.05
    padding: 2
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: Theme.textSecondary
        opacity: bar.active ? 0.6 : 0
        Behavior on opacity {
            NumberAnimation { duration: 300 }
        }
    }
    background: Item {}
}
