import QtQuick
import Vorrata

// "ON AIR" in black on the accent while the other device plays, "PAUSED" on grey otherwise.
Rectangle {
    id: root

    property bool playing
    property string text

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: playing ? Env.accentColor
                   : Theme.withAlpha(Theme.textSecondary, 0.3)

    Text {
        id: label
        objectName: "statusText"
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelMedium)
        color: root.playing ? Theme.onAccent : Theme.textPrimary
        wrapMode: Text.NoWrap
    }
}
