import QtQuick
import Vorrata

// The side panels' ground: the material dimmed by black at 0.55, drawn as the one opaque fill
// it makes, and a 1-point border line on the leading or trailing edge, or none. It takes no
// input, so clicks and hovers reach what lies behind it. Content declared inside is drawn over
// the ground and under the edge line.
Item {
    id: panel

    enum Edge { None, Leading, Trailing }

    property int edge: PanelSurface.Edge.None

    // Leading is the left edge, the right one when the layout is mirrored.
    readonly property bool lineOnRight: (edge === PanelSurface.Edge.Trailing) !== LayoutMirroring.enabled

    Rectangle {
        objectName: "ground"
        anchors.fill: parent
        color: Theme.panelGround
    }

    Rectangle {
        objectName: "edgeLine"
        z: 1
        visible: panel.edge !== PanelSurface.Edge.None
        width: 1
        height: parent.height
        x: panel.lineOnRight ? parent.width - width : 0
        color: Theme.border
    }
}
