import QtQuick
import Vorrata

// A labelled switch row: the label at the leading edge, the switch at the trailing edge; a
// click anywhere on the row flips `checked`.
Item {
    id: root

    property bool checked
    property string text
    signal toggled(bool checked)

    implicitWidth: label.implicitWidth + 12 + control.implicitWidth
    implicitHeight: Math.max(label.implicitHeight, control.implicitHeight)

    Text {
        id: label
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font: Fonts.font(Fonts.BodyMedium)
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
        onClicked: {
            root.checked = !root.checked
            root.toggled(root.checked)
        }
    }
}
