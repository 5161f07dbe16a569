import QtQuick
import Vorrata

// A label over its control, both at the full width.
Column {
    id: labeled

    property string label
    default property alias control: holder.data

    width: parent ? parent.width : implicitWidth
    spacing: 5

    Text {
        text: labeled.label
        textFormat: Text.PlainText
        font: Fonts.named("OxaniumRoman-Regular", 12)
        color: Theme.textSecondary
    }
    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
}
