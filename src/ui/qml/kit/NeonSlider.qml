import QtQuick
import Vorrata

// A thin bar with a glowing accent fill. It holds no value: `value` comes in, every press and
// drag position goes out through `change`, and `commit` follows the release.
Item {
    id: root

    property real value
    property real trackHeight: 3
    property real hitHeight: 20
    signal change(real fraction)
    signal commit()

    implicitHeight: hitHeight
    implicitWidth: 200

    Rectangle {
        id: track
        width: root.width
        height: root.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.border
    }
    // The fill's glow: a sprite stretched under it, so a moving fill costs no offscreen pass.
    BarGlow {
        objectName: "fillGlow"
        x: fill.x
        y: fill.y
        width: fill.width
        height: fill.height
        visible: Env.neonGlow && fill.width > 0
        radius: 10
        color: Env.accentEdge
    }
    Rectangle {
        id: fill
        objectName: "fill"
        width: NeonStyle.sliderShown(root.value) * root.width
        height: root.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        color: Env.accentColor
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => root.change(NeonStyle.sliderAtPointer(mouse.x, root.width))
        onPositionChanged: mouse => root.change(NeonStyle.sliderAtPointer(mouse.x, root.width))
        onReleased: mouse => {
            root.change(NeonStyle.sliderAtPointer(mouse.x, root.width))
            root.commit()
        }
    }
}
