import QtQuick
import Vorrata

// A clickable cell whose hit and hover area reaches 6 points beyond its face on every side;
// `hovered` follows the pointer at once. A click anywhere in that area is `clicked`.
Item {
    id: root

    default property alias content: face.data
    // `forcedHover` draws the cell hovered without a pointer (the gallery's pictures).
    property bool forcedHover: false
    readonly property bool hovered: hover.hovered || forcedHover
    property real faceWidth: 150
    property real faceHeight: 200
    signal clicked()
    signal rightClicked(point at)

    width: faceWidth + 12
    height: faceHeight + 12

    Item {
        id: face
        x: 6
        y: 6
        width: root.faceWidth
        height: root.faceHeight
    }
    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.clicked()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => root.rightClicked(root.mapToItem(null, point.position.x, point.position.y))
    }
}
