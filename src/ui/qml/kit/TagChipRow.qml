import QtQuick
import Vorrata

// The tags as capsules that flow like words, wrapping at the row's width. Read-only by default
// (a playlist's page shows them); `editable` gives each chip a remove button that reports its
// position (the tag field). Items declared inside the row flow after the chips.
FlowLayoutItem {
    id: root

    property var tags: []
    property bool editable: false
    signal removeRequested(int position)

    spacing: 6
    lineSpacing: 6

    Repeater {
        model: root.tags
        delegate: Rectangle {
            id: chip
            required property string modelData
            required property int index
            height: chipLabel.implicitHeight + 8
            width: chipLabel.implicitWidth + (root.editable ? 10 + 4 + remove.width + 7 : 20)
            radius: height / 2
            color: Theme.fieldFill
            Text {
                id: chipLabel
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: chip.modelData
                font: Fonts.font(Fonts.BodySmall)
                color: Theme.textSecondary
            }
            Icon {
                id: remove
                objectName: "removeTag"
                visible: root.editable
                anchors.right: parent.right
                anchors.rightMargin: 7
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark"
                size: 8
                color: removeArea.containsMouse ? Env.accentColor : Theme.textSecondary
                MouseArea {
                    id: removeArea
                    anchors.fill: parent
                    anchors.margins: -4
                    enabled: root.editable
                    hoverEnabled: true
                    onClicked: root.removeRequested(chip.index)
                }
            }
        }
    }
}
