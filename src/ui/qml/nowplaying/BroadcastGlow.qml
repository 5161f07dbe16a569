import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// The glow behind a pick-up offer's card: the card's outline blurred.
Item {
    Rectangle {
        id: outline
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: Env.accentColor
        visible: false
    }
    GaussianBlur {
        objectName: "glow"
        anchors.fill: parent
        source: outline
        radius: 8
        samples: 17
        transparentBorder: true
        opacity: Env.neonGlow ? 0.45 : 0
    }
}
