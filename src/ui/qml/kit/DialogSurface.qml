import QtQuick
import Vorrata

// The ground of every dialog and sheet of the window: the black of the window with a 1-point
// border stroked inside its rounded edge, so the light texts of the dark palette read on it.
// Set as a popup's background.
Rectangle {
    id: surface

    property real cornerRadius: 12

    radius: cornerRadius
    color: Theme.background
    border.width: 1
    border.color: Theme.border
}
