import QtQuick
import Vorrata

// Where a dragged song would land: a dim rounded slot in the opened gap.
Rectangle {
    x: 8
    y: 3
    width: parent.width - 16
    height: 40
    radius: 6
    color: Qt.rgba(Env.accentDarkShade.r, Env.accentDarkShade.g, Env.accentDarkShade.b, 0.22)
    border.width: 1
    border.color: Qt.rgba(Env.accentColor.r, Env.accentColor.g, Env.accentColor.b, 0.55)
}
