import QtQuick
import Vorrata

// A label over its control, both at the full width, and under them the hint saying why the
// control's text cannot be saved, while there is one.
Column {
    id: labeled

    property string label
    property string hint
    default property alias control: holder.data

    width: parent ? parent.width : implicitWidth
    spacing: 5

    Text {
        text: labeled.label
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelMedium)
        color: Theme.textSecondary
    }
    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
    Text {
        objectName: "fieldHint"
        width: parent.width
        visible: labeled.hint !== ""
        text: labeled.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.named(Fonts.OxaniumLight, 11)
        color: Theme.danger
    }
}
