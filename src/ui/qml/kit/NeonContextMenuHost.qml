import QtQuick
import Vorrata

// The window's context menu, placed once over all other content: while the menu is open, a
// click anywhere outside the panel closes it and goes no further, and the panel sits at the
// anchor, moved just enough to stay inside the host, and so does every submenu it opens. Anchors are in the window's scene
// coordinates, so the host may sit below a menu bar. The model takes Escape while the panel
// is drawn here, and only then.
Item {
    id: root

    readonly property var model: NeonContextMenu.model
    readonly property bool open: model !== null && model.isPresented
    readonly property alias panel: panel.item

    anchors.fill: parent
    z: 1000

    MouseArea {
        id: dismiss
        objectName: "dismissLayer"
        anchors.fill: parent
        enabled: root.open
        visible: root.open
        acceptedButtons: Qt.AllButtons
        onPressed: mouse => mouse.accepted = true
        onClicked: root.model.close()
        onWheel: wheel => wheel.accepted = true
    }
    Loader {
        id: panel
        active: root.open
        readonly property point origin: active && item
                                        ? root.model.panelOrigin(
                                              root.mapFromItem(null, root.model.anchor),
                                              Qt.size(item.width, item.height),
                                              Qt.size(root.width, root.height))
                                        : Qt.point(0, 0)
        x: origin.x
        y: origin.y
        onItemChanged: if (root.model) root.model.isDrawn = item !== null
        sourceComponent: Component {
            NeonMenuPanel {
                objectName: "menuPanel"
                items: root.model.items
                model: root.model
                origin: panel.origin
                bounds: Qt.size(root.width, root.height)
            }
        }
    }
    Component.onDestruction: if (root.model) root.model.isDrawn = false
}
