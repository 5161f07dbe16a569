import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A menu row with its key shown on the right; `hint` is only shown, never bound.
MenuItem {
    id: item

    property string hint: action && action.shortcut !== undefined ? String(action.shortcut) : ""

    contentItem: Item {
        implicitWidth: label.implicitWidth + keys.implicitWidth + 32
        implicitHeight: label.implicitHeight
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            color: item.enabled ? Theme.textPrimary : Theme.textSecondary
            opacity: item.enabled ? 1 : 0.5
            textFormat: Text.PlainText
        }
        Text {
            id: keys
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.hint
            color: Theme.textSecondary
            opacity: item.enabled ? 1 : 0.5
            textFormat: Text.PlainText
        }
    }
    background: Rectangle {
        color: item.highlighted ? Theme.hoverFill : "transparent"
    }
}
