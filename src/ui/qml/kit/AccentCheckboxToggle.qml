import QtQuick
import Vorrata

// A labelled checkbox: a click anywhere on the row, the blank space after the label
// included, asks for the other value through `toggled` and leaves `checked` alone, so the box
// always shows what its owner holds.
Item {
    id: root

    property bool checked
    property string text
    signal toggled(bool on)

    implicitWidth: box.width + 10 + label.implicitWidth
    implicitHeight: Math.max(box.implicitHeight, label.implicitHeight)

    AccentCheckbox {
        id: box
        anchors.verticalCenter: parent.verticalCenter
        isOn: root.checked
    }
    Text {
        id: label
        anchors.left: box.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font: Fonts.font(Fonts.BodyMedium)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }
}
