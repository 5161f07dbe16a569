import QtQuick
import Vorrata

// An icon in a 20 point column, 8 points before its title; accent-coloured with a glow while
// lit. `breathing` makes the icon pulse in the accent colour (the settings gear). The title
// keeps to one line and ends in an ellipsis when it is longer, as the kit's rows do: a name
// from a phone may be thousands of characters long.
Item {
    id: root

    property string title
    property string symbol
    property bool lit
    property real glowRadius: 8
    property bool breathing
    property font font: Fonts.font(Fonts.TitleMedium)
    property int maximumLineCount: 1
    property int elide: Text.ElideRight

    implicitHeight: Math.max(titleText.implicitHeight, 20)
    width: parent ? parent.width : 200

    NeonGlow {
        anchors.fill: parent
        active: root.lit
        radius: root.glowRadius
        alpha: 0.4
        Item {
            width: root.width
            height: root.implicitHeight
            NeonGlow {
                id: gear
                objectName: "gearPulse"
                width: 20
                height: root.implicitHeight
                active: root.breathing
                radius: 8
                alpha: 0.9
                opacity: root.breathing ? pulse.value : 1
                Icon {
                    width: 20
                    height: root.implicitHeight
                    name: root.symbol
                    size: 16
                    color: root.lit || root.breathing ? Env.accentColor : Theme.textPrimary
                }
            }
            Text {
                id: titleText
                objectName: "sidebarTitle"
                x: 28
                width: root.width - 28
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: root.maximumLineCount
                elide: root.elide
                font: root.font
                color: root.lit ? Env.accentColor : Theme.textPrimary
            }
        }
    }
    QtObject {
        id: pulse
        property real value: 1
    }
    SequentialAnimation {
        running: root.breathing
        loops: Animation.Infinite
        NumberAnimation { target: pulse; property: "value"; from: 1; to: 0.55; duration: 1100; easing.type: Easing.InOutQuad }
        NumberAnimation { target: pulse; property: "value"; from: 0.55; to: 1; duration: 1100; easing.type: Easing.InOutQuad }
    }
}
