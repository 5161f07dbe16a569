import QtQuick
import Vorrata

// Where a dragged song would land: a dim rounded slot in the opened gap.
Rectangle {
    x: 8
    y: 3
    width: parent.width - 16
    height: 40
    radius: 6
    color: Theme.withAlpha(Env.accentDarkShade, 0.22)
    border.width: 1
    border.color: Theme.withAlpha(Env.accentColor, 0.55)
}
