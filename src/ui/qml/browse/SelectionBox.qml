import QtQuick
import Vorrata

// The box behind the playing row: the accent's dark shade at 30 % with an accent border.
Rectangle {
    property bool isOn

    radius: 6
    color: isOn ? Env.accentWash
                : "transparent"
    border.width: 1
    border.color: isOn ? Env.accentEdge
                       : "transparent"
}
