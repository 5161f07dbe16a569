import QtQuick
import Vorrata

// The look of a form's text field: light text on the field fill, a hairline outline and
// uneven padding (more above the text than below). The field goes inside as `field`'s child.
Rectangle {
    id: chrome

    default property alias content: holder.data
    property real maxWidth: 360

    implicitWidth: maxWidth
    implicitHeight: 16 + Fonts.font(Fonts.BodyMedium).pixelSize * 1.4
    radius: 10
    color: Theme.fieldFill
    border.width: 1
    border.color: Theme.border

    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 11
        anchors.bottomMargin: 5
    }
}
