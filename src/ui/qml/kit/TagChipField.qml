import QtQuick
import Vorrata

// Tags as chips followed, in the same flow, by an entry: a comma or Return turns the typing
// into tags, Delete on an empty entry takes the last tag. The owner holds `tags` and hears each
// change once through tagsEdited; the field never writes `tags`, so a binding to the owner's
// list stays bound. A tap anywhere in the flow puts the keys in the entry.
Item {
    id: root

    property var tags: []
    property string placeholder: "Add tag"
    readonly property alias entry: editor.entry
    readonly property alias input: input
    /** A rule changed the tags to `tags` (a list of its own): the owner stores it. */
    signal tagsEdited(var tags)

    implicitHeight: chips.implicitHeight
    implicitWidth: 300

    // The editor's own list is only read through its edits: a list taken from its `tags` would
    // stay a live view of it, so that every later change compared equal and went unheard.
    TagChipEditor {
        id: editor
        tags: root.tags
        onEdited: list => root.tagsEdited(list)
    }
    // A chip's text, the gaps between chips and the room beside the entry are the entry's: only
    // the text takes a click of its own, and a chip's × still removes it (this handler only
    // watches, so the × keeps its click).
    TapHandler {
        objectName: "flowTap"
        onTapped: input.forceActiveFocus()
    }
    TagChipRow {
        id: chips
        objectName: "chips"
        width: root.width
        height: implicitHeight
        tags: root.tags
        editable: true
        onRemoveRequested: position => editor.removeAt(position)

        // As wide as what is typed, never under 90, never past the row.
        Item {
            objectName: "entryBox"
            width: Math.min(chips.width, Math.max(90, input.contentWidth + 4))
            height: Math.max(24, input.implicitHeight)
            TextInput {
                id: input
                objectName: "entry"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                color: Theme.textPrimary
                font: Fonts.font(Fonts.BodySmall)
                clip: true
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
    }
}
