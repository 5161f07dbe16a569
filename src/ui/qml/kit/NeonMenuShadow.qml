import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// The soft shadow under a menu panel, a little below it.
RectangularGlow {
    glowRadius: 12
    spread: 0
    color: Qt.rgba(0, 0, 0, 0.5)
    cornerRadius: NeonStyle.menuCornerRadius + glowRadius
}
