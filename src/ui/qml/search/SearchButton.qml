import QtQuick
import QtQuick.Controls
import Vorrata

// The round search button that opens a collapsed search bar: an accent ring over a near-black
// disc with the magnifying glass, glowing while hovered.
Item {
    id: root

    signal activated()
    readonly property bool hovered: hover.hovered

    implicitWidth: 30
    implicitHeight: 30
    ToolTip.visible: hover.hovered
    ToolTip.text: qsTr("Search your library")

    NeonGlow {
        anchors.fill: parent
        active: root.hovered
        radius: 6
        alpha: 0.4
        Rectangle {
            width: 30
            height: 30
            radius: 15
            color: Theme.searchFill
            border.width: 1.5
            border.color: Theme.withAlpha(Env.accentColor, root.hovered ? 1 : 0.7)
            Icon {
                anchors.centerIn: parent
                name: "magnifyingglass"
                size: 14
                color: Env.accentColor
            }
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.activated() }
}
