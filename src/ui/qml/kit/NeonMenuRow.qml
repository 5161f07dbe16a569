import QtQuick
import Vorrata

// One row of a menu panel: its title, and a chevron for a submenu. An enabled row under the
// pointer strikes like a neon tube and stays lit; a disabled row never lights and ignores
// clicks, but entering it still tells the panel. In a menu the keys drive, the pointer lights
// no row of its own (`hoverLights` false): the panel lights the keys' row.
Item {
    id: root

    property string title
    property bool enabled: true
    property bool hasChevron
    property bool forceHighlighted
    property bool hoverLights: true
    readonly property bool hovered: hover.containsMouse && root.enabled && root.hoverLights
    readonly property bool lit: NeonStyle.rowLit(root.enabled, forceHighlighted, hovered,
                                                 flicker.lit)
    readonly property color textColor: NeonStyle.rowTextColor(root.enabled, lit, Env.accentColor)
    signal hoverEntered()
    signal tapped()

    width: NeonStyle.menuPanelWidth
    height: NeonStyle.menuRowHeight

    NeonFlicker {
        id: flicker
        active: root.hovered
    }
    NeonText {
        id: label
        objectName: "title"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: chevron.visible ? 8 : 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font: Fonts.font(Fonts.BodyMedium)
        textColor: root.textColor
        color: Env.accentColor
        active: root.lit
        glowRadius: 8
        glowAlpha: 0.4
        elide: Text.ElideRight
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasChevron
        name: "chevron.right"
        size: 10
        color: root.lit ? Env.accentColor : Theme.textSecondary
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onEntered: root.hoverEntered()
        onClicked: {
            if (root.enabled)
                root.tapped()
        }
    }
}
