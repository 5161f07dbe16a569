import QtQuick
import Vorrata

// The meter grid alone, lit from the levels given on the command line.
Rectangle {
    color: "#07070A"
    width: 413
    height: 40

    MeterGrid {
        anchors.fill: parent
        accent: Env.accentColor
        glow: Env.neonGlow
        Component.onCompleted: showLevels(shotLevels)
    }
}
