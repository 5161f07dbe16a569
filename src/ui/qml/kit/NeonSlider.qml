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
    Rectangle {
        id: fill
        objectName: "fill"
        width: NeonStyle.sliderShown(root.value) * root.width
        height: root.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        color: Env.accentColor
        // The halo is an offscreen pass: none while the glow is off or its file is not loaded.
        layer.enabled: NeonStyle.drawsEffects(GraphicsInfo.api) && width > 0 && Env.neonGlow
                       && halo.item !== null
        layer.effect: halo.item ? halo.item.effect : null
    }
    Loader {
        id: halo
        active: !Env.effectsHeld
        source: "NeonSliderHalo.qml"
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
