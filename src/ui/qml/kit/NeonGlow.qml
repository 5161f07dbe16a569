import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// Two coloured halos around its content: an inner one at half the radius and an outer one at
// the full radius. Both are always there, at opacity 0 while the glow is off, so turning the
// window's glow switch never changes the item tree. Where the scene graph draws no effects
// (the software renderer) the content is shown as it is, without halos.
Item {
    id: root

    property bool active: true
    property color color: Env.accentColor
    property real radius: 8
    property real alpha: 0.4
    default property alias content: holder.data

    readonly property bool glowOn: NeonStyle.glowOn(active, Env.neonGlow)
    readonly property real innerOpacity: NeonStyle.innerHaloOpacity(alpha, glowOn)
    readonly property real outerOpacity: NeonStyle.outerHaloOpacity(alpha, glowOn)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        visible: !NeonStyle.drawsEffects(GraphicsInfo.api)
    }
    DropShadow {
        id: inner
        objectName: "innerHalo"
        anchors.fill: holder
        source: holder
        visible: false
        transparentBorder: true
        radius: root.radius * 0.5
        samples: 1 + Math.ceil(radius) * 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.innerOpacity)
    }
    DropShadow {
        id: outer
        objectName: "outerHalo"
        anchors.fill: holder
        visible: NeonStyle.drawsEffects(GraphicsInfo.api)
        source: inner
        transparentBorder: true
        radius: root.radius
        samples: 1 + Math.ceil(radius) * 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.outerOpacity)
    }
}
