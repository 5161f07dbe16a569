import QtQuick
import Vorrata

// The menu panel's shadow where no shader draws it: the panel's rectangle blurred by the same
// radius, drawn from a sprite.
BarGlow {
    color: Qt.rgba(0, 0, 0, 0.5)
    radius: 12
}
