import QtQuick
import Qt5Compat.GraphicalEffects
import Vorrata

// The play button's halo: the layer effect its accent circle is drawn through while it glows.
QtObject {
    readonly property Component effect: Component {
        DropShadow {
            transparentBorder: true
            radius: 12
            samples: 25
            color: Theme.withAlpha(Env.accentColor, 0.5)
        }
    }
}
