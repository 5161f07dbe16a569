import QtQuick
import Vorrata

// The box behind the playing row: the accent's dark shade at 30 % with an accent border.
Rectangle {
    property bool isOn

    radius: 6
    color: isOn ? Qt.rgba(Env.accentDarkShade.r, Env.accentDarkShade.g, Env.accentDarkShade.b, 0.3)
                : "transparent"
    border.width: 1
    border.color: isOn ? Qt.rgba(Env.accentColor.r, Env.accentColor.g, Env.accentColor.b, 0.6)
                       : "transparent"
}
