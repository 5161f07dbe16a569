import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// NeonGlow's two halos, drawn from its content: the inner one at half the radius, the outer
// one from the inner at the full radius, which draws both.
Item {
    id: halos

    property NeonGlow glow
    property Item content

    DropShadow {
        id: inner
        objectName: "innerHalo"
        anchors.fill: parent
        source: halos.content
        visible: false
        transparentBorder: true
        radius: halos.glow.radius * 0.5
        samples: 1 + Math.ceil(radius) * 2
        color: Theme.withAlpha(halos.glow.color, halos.glow.innerOpacity)
    }
    DropShadow {
        objectName: "outerHalo"
        anchors.fill: parent
        visible: NeonStyle.drawsEffects(GraphicsInfo.api)
        source: inner
        transparentBorder: true
        radius: halos.glow.radius
        samples: 1 + Math.ceil(radius) * 2
        color: Theme.withAlpha(halos.glow.color, halos.glow.outerOpacity)
    }
}
