import QtQuick
import Vorrata

// Where the keys are in a list: a square-cornered near-white line inset within the current
// row. The now-playing frame is a rounded accent box round the whole row, so the two never
// read as each other and, on one row, the ring sits inside the frame without touching it.
// Give it the row's geometry.
Item {
    enabled: false

    Rectangle {
        objectName: "keyFocusLine"
        anchors.fill: parent
        anchors.margins: 2
        color: "transparent"
        radius: 0
        border.width: 1
        border.color: Theme.textPrimary
    }
}
