import QtQuick
import Qt5Compat.GraphicalEffects

// The circle an artist's picture is cut to: the layer effect its picture is drawn through.
QtObject {
    readonly property Component effect: Component {
        OpacityMask {
            id: mask
            maskSource: Rectangle {
                width: mask.width
                height: mask.height
                radius: width / 2
            }
        }
    }
}
