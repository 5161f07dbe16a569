import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vorrata

// "Album Info": the album's name, album artist, genre, year and cover. Made for one opening:
// it opens itself and says `done` once it closed (Cancel, or after the save).
EditSheet {
    id: sheet

    property MetadataRunner runner
    // The window's open sheets, which a quit asks about what was typed here.
    property OpenSheets sheets
    property string albumId
    readonly property alias model: info
    signal done()

    objectName: "AlbumInfoDialog"
    parent: T.Overlay.overlay
    width: 480
    height: 520
    title: "Album Info"
    subtitle: info.subtitle
    failureText: info.failureText
    headerItem: Component { ArtWell { model: info.artWell } }

    AlbumInfoDialogModel {
        id: info
        runner: sheet.runner
        sheets: sheet.sheets
        onCloseRequested: sheet.close()
    }
    Component.onCompleted: {
        info.albumId = albumId;
        info.load();
        open();
    }
    onClosed: done()

    LabeledField {
        label: "Album"
        SheetTextField {
            objectName: "nameField"
            placeholderText: "Album"
            text: info.name
            onTextEdited: info.name = text
        }
    }
    LabeledField {
        label: "Album Artist"
        SheetTextField {
            objectName: "albumArtistField"
            placeholderText: "Album artist"
            text: info.albumArtist
            onTextEdited: info.albumArtist = text
        }
    }
    LabeledField {
        label: "Genre"
        SheetTextField {
            objectName: "genreField"
            placeholderText: "Genre"
            text: info.genre
            onTextEdited: info.genre = text
        }
    }
    LabeledField {
        label: "Year"
        hint: info.yearHint
        SheetTextField {
            objectName: "yearField"
            placeholderText: "----"
            refused: info.yearHint !== ""
            text: info.year
            onTextEdited: info.year = text
        }
    }

    buttons: [
        SheetButton {
            objectName: "cancelButton"
            text: "Cancel"
            enabled: info.canCancel
            onClicked: sheet.close()
        },
        SheetButton {
            objectName: "saveButton"
            text: "Save"
            prominent: true
            enabled: info.canSave
            // Dimmed while typed text is refused; at full strength while loading or saving.
            disabledOpacity: info.refused ? 0.4 : 1.0
            onClicked: info.save()
        }
    ]
}
