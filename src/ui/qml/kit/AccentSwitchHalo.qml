import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// AccentSwitch's halo: the layer effect its track is drawn through while it glows.
QtObject {
    readonly property Component effect: Component {
        DropShadow {
            objectName: "trackHalo"
            transparentBorder: true
            radius: 5
            samples: 11
            color: Qt.rgba(Env.accentColor.r, Env.accentColor.g, Env.accentColor.b, 0.55)
        }
    }
}
