import QtQuick
import Vorrata

// Pads a row 8 points left and right, with the playing box behind it and the selection light
// at its leading edge; both can be on at once.
Item {
    id: root

    property bool isSelected
    property bool isPlaying
    default property alias row: holder.data

    implicitHeight: holder.childrenRect.height

    SelectionBox {
        objectName: "selectionBox"
        anchors.fill: parent
        isOn: root.isPlaying
    }
    Item {
        id: holder
        x: 8
        width: root.width - 16
        height: root.height
    }
    SelectionLight {
        objectName: "selectionLight"
        height: root.height
        isOn: root.isSelected
    }
}
