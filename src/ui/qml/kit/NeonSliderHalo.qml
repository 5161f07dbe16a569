import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// NeonSlider's halo: the layer effect its fill is drawn through while it glows.
QtObject {
    readonly property Component effect: Component {
        DropShadow {
            transparentBorder: true
            radius: 10
            samples: 21
            color: Qt.rgba(Env.accentColor.r, Env.accentColor.g, Env.accentColor.b, 0.6)
        }
    }
}
