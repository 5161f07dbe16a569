import QtQuick
import Vorrata

// Two coloured halos around its content: an inner one at half the radius and an outer one at
// the full radius. The halos are drawn from the content through offscreen blur passes, so they
// are made only while the element glows and is shown: an unlit or hidden element draws its
// content as it is and costs no pass. Where the scene graph draws no effects (the software
// renderer) the halos are drawn from a picture of the content, beneath it; `contentKey` names
// what the content shows, so that the picture is taken again when it changes. The halos live in
// files of their own, loaded only when a glow is drawn and the effects are not held back.
Item {
    id: root

    property bool active: true
    property color color: Env.accentColor
    property real radius: 8
    property real alpha: 0.4
    // What the content shows, where its size alone does not tell (a text, an image's path).
    property var contentKey
    default property alias content: holder.data

    readonly property bool glowOn: NeonStyle.glowOn(active, Env.neonGlow)
    readonly property real innerOpacity: NeonStyle.innerHaloOpacity(alpha, glowOn)
    readonly property real outerOpacity: NeonStyle.outerHaloOpacity(alpha, glowOn)
    // The content is drawn by the halos while they are on screen, else by itself.
    readonly property bool pictured: NeonStyle.halosFromPictures(GraphicsInfo.api)
    readonly property bool halosDrawn: halos.status === Loader.Ready
                                       && NeonStyle.drawsEffects(GraphicsInfo.api)

    // An element is first made outside its window, where no renderer is known yet.
    onPicturedChanged: {
        if (!halos.complete)
            return
        halos.source = ""
        halos.show()
    }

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
        // A picture's halos lie beneath the content, which draws itself.
        z: root.pictured ? -1 : 0

        readonly property bool wanted: root.glowOn && root.visible && !Env.effectsHeld
        // The loader is left alone until it is complete: while the element is being made its
        // renderer and visibility may change more than once, and a file set and then let go
        // before then would leave the loader an empty address to load ("Invalid empty URL").
        property bool complete: false
        onWantedChanged: show()
        Component.onCompleted: {
            complete = true
            show()
        }
        // The halos get their glow and content as they are made, before their blur is built.
        function show() {
            if (!halos.complete)
                return
            if (!halos.wanted)
                halos.source = ""
            else if (halos.status === Loader.Null)
                halos.setSource(root.pictured ? "NeonGlowPicture.qml" : "NeonGlowHalos.qml",
                                { glow: root, content: holder })
        }
    }
}
