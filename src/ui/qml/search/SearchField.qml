import QtQuick
import QtQuick.Controls
import Vorrata

// The always-visible filter field of a browse screen: a magnifying glass, a plain field and a
// clear button on a dark rounded plate. The caller owns `text` and filters by it.
Rectangle {
    id: root

    property alias text: field.text
    property string placeholder

    implicitHeight: row.implicitHeight + 18
    radius: 10
    color: Theme.fieldFill
    border.width: 1
    border.color: Theme.border

    Row {
        id: row
        x: 14
        y: 13
        width: root.width - 28
        spacing: 10
        Icon {
            name: "magnifyingglass"
            size: 14
            color: Theme.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        TextField {
            id: field
            objectName: "searchField"
            width: row.width - 24 - 10 - (clear.visible ? clear.width + 10 : 0)
            background: null
            padding: 0
            placeholderText: root.placeholder
            placeholderTextColor: Theme.textSecondary
            color: Theme.textPrimary
            font: Fonts.font(Fonts.BodyMedium)
        }
        Icon {
            id: clear
            objectName: "clearButton"
            visible: field.text.length > 0
            name: "xmark.circle.fill"
            size: 13
            width: 16
            height: 16
            color: Theme.textSecondary
            anchors.verticalCenter: parent.verticalCenter
            TapHandler { onTapped: field.text = "" }
        }
    }
}
