import QtQuick
import Vorrata

// A menu panel: one row per entry, separators, and the open submenu's own panel beside its
// row, level with it and overlapping this panel's edge, drawn outside this panel's bounds and
// kept inside the host: it opens to the left, or moves up or in, where the right would leave it.
// A menu the keys opened lights the line the model's keys light and opens the submenus they
// hold open; the pointer moves that light rather than a light of its own.
Item {
    id: root

    // The entries as NeonContextMenuModel.items gives them.
    property var items: []
    // Where this panel's entries sit in the model: indexes from the top panel down.
    property var path: []
    property var model
    // The submenu the pointer opened.
    property int openSubmenu: -1
    readonly property bool keysDrive: !!root.model && root.model.keysDrive
    readonly property int keyRow: keysDrive ? root.model.keyRowAt(root.path, root.model.keyPath)
                                            : -1
    // The submenu shown: the keys' in a menu they drive, else the pointer's.
    readonly property int shownSubmenu: keysDrive
                                        ? root.model.keyOpenRowAt(root.path, root.model.keyPath)
                                        : openSubmenu
    // Where this panel's corner sits in the host, the host's size, and the side this panel
    // opened to (its submenus open to the same side while they have room there).
    property point origin: Qt.point(0, 0)
    property size bounds: Qt.size(0, 0)
    property bool opensLeft: false

    width: NeonStyle.menuPanelWidth
    height: column.height + 2 * NeonStyle.menuVerticalPadding

    Loader {
        anchors.fill: surface
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        active: !Env.effectsHeld
        source: NeonStyle.halosFromPictures(GraphicsInfo.api) ? "NeonMenuShadowBar.qml"
                                                               : "NeonMenuShadow.qml"
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: NeonStyle.menuCornerRadius
        color: Theme.vibrancyFill
        border.color: Theme.border
        border.width: 1
    }
    Column {
        id: column
        y: NeonStyle.menuVerticalPadding
        width: parent.width

        Repeater {
            model: root.items

            delegate: Loader {
                id: line
                required property var modelData
                required property int index
                width: column.width
                sourceComponent: modelData.kind === "separator" ? separator : row

                Component {
                    id: separator
                    Item {
                        height: NeonStyle.menuSeparatorHeight
                        Rectangle {
                            x: NeonStyle.menuSeparatorInset
                            width: line.width - 2 * NeonStyle.menuSeparatorInset
                            height: 1
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.divider
                        }
                    }
                }
                Component {
                    id: row
                    NeonMenuRow {
                        objectName: "row" + line.index
                        title: line.modelData.title
                        enabled: line.modelData.enabled
                        hasChevron: line.modelData.kind === "submenu"
                        forceHighlighted: root.shownSubmenu === line.index
                                          || root.keyRow === line.index
                        hoverLights: !root.keysDrive
                        onHoverEntered: {
                            if (root.keysDrive)
                                root.model.pointAt(root.path.concat([line.index]))
                            else
                                root.openSubmenu =
                                        line.modelData.kind === "submenu" ? line.index : -1
                        }
                        onTapped: {
                            if (line.modelData.kind !== "submenu")
                                root.model.activate(root.path.concat([line.index]))
                            else if (root.keysDrive)
                                root.model.openSubmenuAt(root.path.concat([line.index]))
                            else
                                root.openSubmenu = line.index
                        }
                    }
                }
            }
        }
    }
    Loader {
        id: submenu
        objectName: "submenu"
        readonly property var entry: root.shownSubmenu >= 0
                                     && root.shownSubmenu < root.items.length
                                     ? root.items[root.shownSubmenu] : null
        active: entry !== null && entry.kind === "submenu"
        readonly property var place: active && item && root.model
                                     ? root.model.submenuPlace(
                                           root.origin, entry.submenuOffset,
                                           Qt.size(item.width, item.height),
                                           root.bounds, root.opensLeft)
                                     : null
        x: place ? place.x : 0
        y: place ? place.y : 0
        z: 1
        // Another submenu row opens its panel afresh.
        onEntryChanged: if (item) item.openSubmenu = -1
        // By file, since a panel cannot hold its own type inline.
        source: active ? Qt.resolvedUrl("NeonMenuPanel.qml") : ""
        onLoaded: {
            item.items = Qt.binding(() => submenu.entry ? submenu.entry.entries : [])
            item.path = Qt.binding(() => root.path.concat([root.shownSubmenu]))
            item.model = Qt.binding(() => root.model)
            item.origin = Qt.binding(() => Qt.point(root.origin.x + submenu.x,
                                                    root.origin.y + submenu.y))
            item.bounds = Qt.binding(() => root.bounds)
            item.opensLeft = Qt.binding(() => submenu.place ? submenu.place.opensLeft : false)
        }
    }
}
