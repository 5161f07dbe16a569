import QtQuick
import Vorrata

// The glowing accent bar just left of a selected row: 3 points wide, 70 % of the row's height
// less 16, shifted 7 points left of the padded row; it never takes clicks.
Item {
    id: root

    property bool isOn

    width: 3
    x: -7
    opacity: isOn ? 1 : 0
    enabled: false

    NeonGlow {
        anchors.fill: parent
        active: root.isOn
        radius: 8
        alpha: 0.7
        Rectangle {
            objectName: "lightBar"
            width: 3
            height: Math.max(root.height - 16, 0) * 0.7
            y: (root.height - height) / 2
            radius: 1.5
            color: Env.accentColor
        }
    }
}
