import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// Asks before stored lyrics are written into the audio file. QML has no waiting alert, so the
// answer comes as a signal: Return or "Save" answers true, Escape or "Cancel" false.
Popup {
    id: root

    signal answered(bool save)

    modal: true
    closePolicy: Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 360
    padding: 20
    background: DialogSurface {}

    function answer(save) {
        close();
        answered(save);
    }

    onOpened: keys.forceActiveFocus()

    contentItem: Column {
        id: keys
        spacing: 12
        focus: true
        Keys.onReturnPressed: root.answer(true)
        Keys.onEnterPressed: root.answer(true)
        Keys.onEscapePressed: root.answer(false)

        Text {
            width: parent.width
            text: "Save Lyrics to File?"
            textFormat: Text.PlainText
            font: Fonts.named(Fonts.OxaniumSemiBold, 14)
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: "This replaces the lyrics saved in the file."
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "saveButton"
                text: "Save"
                onClicked: root.answer(true)
            }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: root.answer(false)
            }
        }
    }
}
