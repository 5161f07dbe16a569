import QtQuick
import Qt5Compat.GraphicalEffects

// The timed lyrics' fade at the top and the bottom: the layer effect the list is drawn through.
QtObject {
    readonly property Component effect: Component {
        OpacityMask {
            id: fade
            maskSource: fadeMask

            Rectangle {
                id: fadeMask
                width: fade.width
                height: fade.height
                visible: false
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 0.14; color: "black" }
                    GradientStop { position: 0.8; color: "black" }
                    GradientStop { position: 1.0; color: "transparent" }
                }
            }
        }
    }
}
