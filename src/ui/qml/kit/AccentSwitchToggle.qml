import QtQuick
import Vorrata

// A switch row: its label at the leading edge, then space, then the accent switch at the
// trailing edge, the whole row one button. A click asks for the other value through `toggled`
// and leaves `checked` alone, so the row always shows what its owner holds (a value the owner
// refuses, or changes by itself, shows as it is).
Item {
    id: root

    property bool checked
    property string text
    // A label of the row's own in place of `text` (a title over a caption, say).
    default property alias label: custom.data
    signal toggled(bool on)

    readonly property bool ownLabel: custom.children.length > 0

    implicitWidth: labelArea.implicitWidth + 16 + control.implicitWidth
    implicitHeight: Math.max(labelArea.implicitHeight, control.implicitHeight)

    Item {
        id: labelArea
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: root.ownLabel ? custom.childrenRect.width : plain.implicitWidth
        implicitHeight: root.ownLabel ? custom.childrenRect.height : plain.implicitHeight
        height: implicitHeight

        Text {
            id: plain
            visible: !root.ownLabel
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font: Fonts.font(Fonts.BodyMedium)
        }
        Item {
            id: custom
            width: parent.width
            height: childrenRect.height
        }
    }
    AccentSwitch {
        id: control
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        isOn: root.checked
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }
}
