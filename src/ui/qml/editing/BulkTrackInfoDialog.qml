import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vorrata

// "Edit Tracks": seven fields, each applied to every selected song only while its box is
// checked. Made for one opening: it opens itself and says `done` once it closed.
EditSheet {
    id: sheet

    property MetadataRunner runner
    // The window's open sheets, which a quit asks about what was typed here.
    property OpenSheets sheets
    property var songIds: []
    readonly property alias model: bulk
    signal done()

    objectName: "BulkTrackInfoDialog"
    parent: T.Overlay.overlay
    width: 480
    height: 620
    title: "Edit Tracks"
    subtitle: bulk.countText
    subtitleLines: 1
    failureText: bulk.failureText

    BulkTrackInfoDialogModel {
        id: bulk
        runner: sheet.runner
        sheets: sheet.sheets
        onCloseRequested: sheet.close()
    }
    Component.onCompleted: {
        bulk.songIds = songIds;
        open();
    }
    onClosed: done()

    component BulkField: Column {
        id: group
        property BulkTrackInfoDialogModel form
        property int index
        width: parent.width
        spacing: 6
        readonly property bool checked: group.form !== null && group.form.applied[index] === true

        Item {
            objectName: "toggle" + group.index
            width: parent.width
            height: 18
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AccentCheckbox { isOn: group.checked }
                Text {
                    text: group.form ? group.form.titles[group.index] : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelMedium)
                    color: group.checked ? Theme.textPrimary : Theme.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: group.form.toggle(group.index)
            }
        }
        SheetTextField {
            objectName: "value" + group.index
            placeholderText: group.form ? group.form.placeholders[group.index] : ""
            text: group.form ? group.form.values[group.index] : ""
            enabled: group.checked
            textOpacity: group.checked ? 1.0 : 0.4
            refused: hint.visible
            onTextEdited: group.form.setValue(group.index, text)
        }
        Text {
            id: hint
            objectName: "hint" + group.index
            width: parent.width
            visible: text !== ""
            text: group.form ? group.form.hints[group.index] : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.named(Fonts.OxaniumLight, 11)
            color: Theme.danger
        }
    }

    Text {
        width: parent.width
        text: "Check a field to apply it to every selected track. Unchecked fields keep each track's own value."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.font(Fonts.BodySmall)
        color: Theme.textSecondary
    }
    BulkField { form: bulk; index: 0 }
    BulkField { form: bulk; index: 1 }
    BulkField { form: bulk; index: 2 }
    BulkField { form: bulk; index: 3 }
    BulkField { form: bulk; index: 4 }
    Row {
        width: parent.width
        spacing: 12
        BulkField { form: bulk; index: 5; width: (parent.width - 12) / 2 }
        BulkField { form: bulk; index: 6; width: (parent.width - 12) / 2 }
    }

    buttons: [
        SheetButton {
            objectName: "cancelButton"
            text: "Cancel"
            enabled: bulk.canCancel
            onClicked: sheet.close()
        },
        SheetButton {
            objectName: "saveButton"
            text: "Save"
            prominent: true
            enabled: bulk.canSave
            // Dimmed whenever it cannot be pressed, but not while the save it began runs.
            disabledOpacity: bulk.saveLit ? 1.0 : 0.4
            onClicked: bulk.save()
        }
    ]
}
