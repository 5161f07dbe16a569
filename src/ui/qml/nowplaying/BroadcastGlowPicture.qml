import QtQuick
import Vorrata

// The glow behind a pick-up offer's card where no shader blurs it: drawn from a picture of the
// card's outline, which is not itself shown.
Item {
    Rectangle {
        id: outline
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: Env.accentColor
        opacity: 0
    }
    PictureHalo {
        objectName: "glow"
        anchors.fill: parent
        source: outline
        color: Env.accentColor
        radius: 8
        outerAlpha: 1
        opacity: Env.neonGlow ? 0.45 : 0
    }
}
