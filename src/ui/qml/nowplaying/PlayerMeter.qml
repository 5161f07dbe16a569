import QtQuick
import Vorrata

// The 16-band meter over a thin accent line; the player pushes levels straight into the grid.
Column {
    id: root

    property Player player
    readonly property alias grid: meter

    spacing: 4

    MeterGrid {
        id: meter
        objectName: "meterGrid"
        width: root.width
        height: 40
        player: root.player
        accent: Env.accentColor
        glow: Env.neonGlow
    }
    Rectangle {
        width: root.width
        height: 1.5
        color: Env.accentColor
        opacity: 0.8
    }
}
