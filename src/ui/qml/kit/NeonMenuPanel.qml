import QtQuick
import Vorrata

// A menu panel: one row per entry, separators, and the open submenu's own panel beside its
// row, level with it and overlapping this panel's edge, drawn outside this panel's bounds.
Item {
    id: root

    // The entries as NeonContextMenuModel.items gives them.
    property var items: []
    // Where this panel's entries sit in the model: indexes from the top panel down.
    property var path: []
    property var model
    property int openSubmenu: -1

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
                        forceHighlighted: root.openSubmenu === line.index
                        onHoverEntered: root.openSubmenu =
                                        line.modelData.kind === "submenu" ? line.index : -1
                        onTapped: {
                            if (line.modelData.kind === "submenu")
                                root.openSubmenu = line.index
                            else
                                root.model.activate(root.path.concat([line.index]))
                        }
                    }
                }
            }
        }
    }
    Loader {
        id: submenu
        objectName: "submenu"
        readonly property var entry: root.openSubmenu >= 0 && root.openSubmenu < root.items.length
                                     ? root.items[root.openSubmenu] : null
        active: entry !== null && entry.kind === "submenu"
        x: active ? entry.submenuOffset.x : 0
        y: active ? entry.submenuOffset.y : 0
        z: 1
        // Another submenu row opens its panel afresh.
        onEntryChanged: if (item) item.openSubmenu = -1
        // By file, since a panel cannot hold its own type inline.
        source: active ? Qt.resolvedUrl("NeonMenuPanel.qml") : ""
        onLoaded: {
            item.items = Qt.binding(() => submenu.entry ? submenu.entry.entries : [])
            item.path = Qt.binding(() => root.path.concat([root.openSubmenu]))
            item.model = Qt.binding(() => root.model)
        }
    }
}
