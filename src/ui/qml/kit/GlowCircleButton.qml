import QtQuick
import Vorrata

// A round 30-point button filled with the accent, its glyph in the colour that stands out on
// it; it glows only while the pointer is over it.
Item {
    id: root

    property string systemImage
    property real iconOffsetX
    readonly property bool hovered: mouse.containsMouse
    readonly property color glyphColor: Env.accentGlyphColor
    readonly property alias glowOn: glow.glowOn
    signal clicked()

    width: 30
    height: 30

    NeonGlow {
        id: glow
        anchors.fill: parent
        active: root.hovered
        radius: 8
        alpha: 0.5

        Rectangle {
            width: 30
            height: 30
            radius: 15
            color: Env.accentColor
            Icon {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: root.iconOffsetX
                name: root.systemImage
                size: 12
                font.bold: true
                color: root.glyphColor
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
}
