import QtQuick
import Vorrata

// Tags as chips followed by an entry: a comma or Return turns the typing into tags, Delete
// on an empty entry takes the last tag. `tags` is written back once per change.
Item {
    id: root

    property var tags: []
    property string placeholder: "Add tag"
    readonly property alias entry: editor.entry
    readonly property alias input: input

    implicitHeight: chips.height + 8 + input.height
    implicitWidth: 300

    // The editor's own list is only read through its edits: a list taken from its `tags` would
    // stay a live view of it, so that every later change compared equal and went unheard.
    TagChipEditor {
        id: editor
        tags: root.tags
        onEdited: list => root.tags = list
    }
    TagChipRow {
        id: chips
        objectName: "chips"
        width: root.width
        tags: root.tags
        onRemoveRequested: position => editor.removeAt(position)
    }
    Rectangle {
        anchors.fill: input
        anchors.margins: -4
        radius: 6
        color: Theme.fieldFill
        border.color: input.activeFocus ? Env.accentColor : Theme.border
    }
    TextInput {
        id: input
        objectName: "entry"
        y: chips.height + 8
        x: 4
        width: root.width - 8
        color: Theme.textPrimary
        font: Fonts.font(Fonts.BodyMedium)
        text: editor.entry
        onTextEdited: editor.editEntry(text)
        onAccepted: editor.submit()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Backspace && editor.deleteKey())
                event.accepted = true
        }
        Text {
            objectName: "tagPlaceholder"
            visible: input.text === "" && !input.activeFocus
            textFormat: Text.PlainText
            text: root.placeholder
            font: input.font
            color: Theme.textSecondary
        }
    }
}
