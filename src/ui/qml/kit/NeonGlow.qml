import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// Two coloured halos around its content: an inner one at half the radius and an outer one at
// the full radius. The halos are drawn from the content through offscreen blur passes, so they
// are made only while the element glows and is shown: an unlit or hidden element draws its
// content as it is and costs no pass. Where the scene graph draws no effects (the software
// renderer) the content is shown as it is, without halos.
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
    // The content is drawn by the halos while they are on screen, else by itself.
    readonly property bool halosDrawn: halos.status === Loader.Ready
                                       && NeonStyle.drawsEffects(GraphicsInfo.api)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        objectName: "glowContent"
        anchors.fill: parent
        visible: !root.halosDrawn
    }
    Loader {
        id: halos
        anchors.fill: parent
        active: root.glowOn && root.visible
        sourceComponent: Item {
            DropShadow {
                id: inner
                objectName: "innerHalo"
                anchors.fill: parent
                source: holder
                visible: false
                transparentBorder: true
                radius: root.radius * 0.5
                samples: 1 + Math.ceil(radius) * 2
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.innerOpacity)
            }
            DropShadow {
                objectName: "outerHalo"
                anchors.fill: parent
                visible: NeonStyle.drawsEffects(GraphicsInfo.api)
                source: inner
                transparentBorder: true
                radius: root.radius
                samples: 1 + Math.ceil(radius) * 2
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.outerOpacity)
            }
        }
    }
}
