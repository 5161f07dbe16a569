import QtQuick
import Vorrata

// A footer button of the cards: a capsule, filled in the accent with black text, or outlined
// in dark grey with near-white text. A disabled pill is dimmed and takes no clicks.
Rectangle {
    id: pill

    property string text
    property bool filled: false

    signal clicked()

    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + 14
    radius: height / 2
    color: filled ? Env.accentColor : "transparent"
    border.color: filled ? "transparent" : Theme.border
    border.width: filled ? 0 : 1
    opacity: enabled ? 1 : 0.4

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelLarge)
        color: pill.filled ? Theme.onAccent : Theme.textPrimary
    }
    MouseArea {
        anchors.fill: parent
        enabled: pill.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
}
