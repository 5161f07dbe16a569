import QtQuick
import Vorrata

// The round back control of a detail page; the circle is the click area.
Rectangle {
    id: root

    signal activated()

    width: 28
    height: 28
    radius: 14
    color: Qt.rgba(0, 0, 0, 0.55)

    Icon {
        anchors.centerIn: parent
        name: "chevron.left"
        size: 15
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    TapHandler {
        onTapped: (point) => {
            if (BrowseRules.insideCircle(point.position.x, point.position.y, root.width))
                root.activated()
        }
    }
}
