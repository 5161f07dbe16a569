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
            color: Theme.withAlpha(Env.accentColor, 0.55)
        }
    }
}
