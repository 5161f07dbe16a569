import QtQuick
import Vorrata

// The side panels' ground: the material dimmed by black at 0.55, and a 1-point border line on
// the leading or trailing edge, or none. Content declared inside is drawn over the ground and
// under the edge line.
Item {
    id: panel

    enum Edge { None, Leading, Trailing }

    property int edge: PanelSurface.Edge.None

    // Leading is the left edge, the right one when the layout is mirrored.
    readonly property bool lineOnRight: (edge === PanelSurface.Edge.Trailing) !== LayoutMirroring.enabled

    VibrancyBackground {
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.55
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
