import QtQuick
import Vorrata

// The tags as chips, each with a remove button that reports its position.
FlowLayoutItem {
    id: root

    property var tags: []
    signal removeRequested(int position)

    spacing: 6
    lineSpacing: 6

    Repeater {
        model: root.tags
        delegate: Rectangle {
            required property string modelData
            required property int index
            height: 24
            width: chipLabel.implicitWidth + 34
            radius: 12
            color: Env.accentDarkShade
            border.color: Env.accentColor
            border.width: 1
            Text {
                id: chipLabel
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: parent.modelData
                font: Fonts.font(Fonts.LabelMedium)
                color: Theme.textPrimary
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark"
                size: 12
                color: Theme.textSecondary
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: root.removeRequested(parent.parent.index)
                }
            }
        }
    }
}
