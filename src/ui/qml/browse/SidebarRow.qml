import QtQuick
import Vorrata

// The frame of every sidebar row: lit while selected, or while hovered once the neon strike
// has run and the row takes clicks (rules in SidebarRowLight); 9 points above and below, 8 left
// and right.
Item {
    id: root

    property bool selected
    property bool attention
    property alias light: light
    default property alias content: holder.data
    signal clicked()
    signal rightClicked(point at)

    implicitHeight: holder.childrenRect.height + 18
    width: parent ? parent.width : 200

    SidebarRowLight {
        id: light
        selected: root.selected
        hovered: hover.hovered
        // A disabled row still hears the pointer (a card holds the window).
        interactive: root.enabled
        attention: root.attention
    }
    Item {
        id: holder
        x: 8
        y: 9
        width: root.width - 16
        height: childrenRect.height
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => root.rightClicked(root.mapToItem(null, point.position.x, point.position.y))
    }
}
