import QtQuick
import Vorrata

// What a screen shows when it has nothing to list: a symbol, a digital title, a message and
// up to two buttons; each button shows only when both its title and its action are given.
Item {
    id: root

    property string title
    property string systemImage
    property string message
    property string actionTitle
    property var action
    property string secondaryActionTitle
    property var secondaryAction
    readonly property bool hasAction: actionTitle !== "" && typeof action === "function"
    readonly property bool hasSecondaryAction: secondaryActionTitle !== ""
                                               && typeof secondaryAction === "function"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, Math.max(360, titleText.implicitWidth))
        spacing: 12

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.systemImage
            size: 40
            color: Theme.textSecondary
        }
        Text {
            id: titleText
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: Fonts.text(root.title, Fonts.TitleLarge)
            font: Fonts.font(Fonts.TitleLarge)
            color: Theme.textPrimary
        }
        Text {
            objectName: "message"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(360, implicitWidth)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            font: Fonts.font(Fonts.BodyLarge)
            color: Theme.textSecondary
        }
        Item {
            objectName: "primary"
            visible: root.hasAction
            anchors.horizontalCenter: parent.horizontalCenter
            width: primaryBox.width
            height: primaryBox.height + 4
            Rectangle {
                id: primaryBox
                y: 4
                width: primaryLabel.implicitWidth + 28
                height: primaryLabel.implicitHeight + 12
                radius: 6
                color: Env.accentColor
                Text {
                    id: primaryLabel
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: root.actionTitle
                    font: Fonts.font(Fonts.LabelLarge)
                    color: Theme.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.action()
                }
            }
        }
        Rectangle {
            objectName: "secondary"
            visible: root.hasSecondaryAction
            anchors.horizontalCenter: parent.horizontalCenter
            width: secondaryLabel.implicitWidth + 28
            height: secondaryLabel.implicitHeight + 12
            radius: 6
            color: "transparent"
            border.color: Theme.border
            border.width: 1
            Text {
                id: secondaryLabel
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.secondaryActionTitle
                font: Fonts.font(Fonts.LabelLarge)
                color: Theme.textPrimary
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.secondaryAction()
            }
        }
    }
}
