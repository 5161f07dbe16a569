import QtQuick
import Vorrata

// The switch drawing alone: a 38 x 22 capsule, accent when on and grey when off, glowing
// when on and the glow switch is on, with a knob 2 points from either end.
Item {
    id: root

    property bool isOn
    readonly property real knobX: knob.x

    implicitWidth: 38
    implicitHeight: 22

    // Where no shader draws the halo, it is drawn from a picture of the track, beneath it.
    PictureHalo {
        objectName: "trackPictureHalo"
        anchors.fill: track
        visible: root.isOn && Env.neonGlow && !Env.effectsHeld
                 && NeonStyle.halosFromPictures(GraphicsInfo.api)
        source: visible ? track : null
        color: Env.accentColor
        radius: 5
        outerAlpha: 0.55
    }
    Rectangle {
        id: track
        anchors.fill: parent
        radius: height / 2
        color: root.isOn ? Env.accentColor : Theme.divider
        Behavior on color {
            ColorAnimation { duration: 150; easing.type: Easing.OutCubic }
        }
        // The halo is an offscreen pass: none while the switch is off or the glow is, or
        // before its file has loaded.
        layer.enabled: NeonStyle.drawsEffects(GraphicsInfo.api) && root.isOn && Env.neonGlow
                       && halo.item !== null
        layer.effect: halo.item ? halo.item.effect : null
    }
    Loader {
        id: halo
        active: !Env.effectsHeld && !NeonStyle.halosFromPictures(GraphicsInfo.api)
        source: "AccentSwitchHalo.qml"
    }
    // The knob's shadow: a point of blur, half a point down, under the knob wherever it is.
    Rectangle {
        objectName: "knobShadow"
        x: knob.x - 0.5
        y: knob.y
        width: knob.width + 1
        height: knob.height + 1
        radius: width / 2
        color: Theme.knobShadow
    }
    Rectangle {
        id: knob
        objectName: "knob"
        width: 18
        height: 18
        radius: 9
        y: 2
        x: root.isOn ? 18 : 2
        color: Theme.textPrimary
        Behavior on x {
            NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
        }
    }
}
