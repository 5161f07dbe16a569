import QtQuick
import Vorrata

// The title block of a browse screen: a neon title, an optional subtitle, trailing controls.
Item {
    id: root

    property string title
    property string subtitle
    default property alias trailing: trailingHolder.data

    implicitHeight: Math.max(column.implicitHeight, trailingHolder.childrenRect.height)

    Column {
        id: column
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        NeonText {
            text: root.title
            role: Fonts.HeadlineLarge
        }
        Text {
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyLarge)
            color: Theme.textSecondary
        }
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
