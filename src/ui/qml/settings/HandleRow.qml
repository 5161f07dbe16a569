import QtQuick
import Vorrata
import Vorrata.App

// The handle field with its "@", its Save and the status line the entry model words and tones.
Column {
    id: row

    property var entry
    property color accent

    spacing: 6

    Row {
        spacing: 12
        FieldChrome {
            width: Math.min(360, row.width - handleSave.width - 12)
            Row {
                anchors.fill: parent
                spacing: 2
                Text {
                    text: "@"
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Theme.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextInput {
                    objectName: "handleField"
                    width: parent.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Theme.textPrimary
                    selectByMouse: true
                    text: row.entry ? row.entry.text : ""
                    onTextEdited: if (row.entry) row.entry.text = text
                    Text {
                        visible: parent.text.length === 0
                        text: "handle"
                        textFormat: Text.PlainText
                        font: parent.font
                        color: Theme.placeholderText
                    }
                }
            }
        }
        Item {
            id: handleSave
            objectName: "handleSave"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: saveText.implicitWidth + 32
            implicitHeight: saveText.implicitHeight + 14
            opacity: Profile.canSaveHandle ? 1 : 0.5
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: row.accent
            }
            Text {
                id: saveText
                anchors.centerIn: parent
                text: "Save"
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.LabelLarge)
                color: Theme.onAccent
            }
            MouseArea {
                anchors.fill: parent
                onClicked: Profile.saveHandle()
            }
        }
    }
    Text {
        objectName: "handleStatus"
        visible: row.entry !== null && row.entry !== undefined && row.entry.message.length > 0
        text: row.entry ? row.entry.message : ""
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodySmall)
        color: !row.entry || row.entry.tone === "dim" ? Theme.textSecondary
             : row.entry.tone === "accent" ? row.accent : Theme.danger
    }
}
