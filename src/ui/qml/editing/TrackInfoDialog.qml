import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vorrata

// "Get Info" of one song: its tags, lyrics and cover, and the song's stored lyrics managed by
// three buttons. Made for one opening: it opens itself and says `done` once it closed.
EditSheet {
    id: sheet

    property MetadataRunner runner
    // The window's open sheets, which a quit asks about what was typed here.
    property OpenSheets sheets
    property string songId
    property string lrclibBase
    property int lookupTimeoutMs
    readonly property alias model: info
    signal done()

    objectName: "TrackInfoDialog"
    parent: T.Overlay.overlay
    width: 480
    height: 680
    title: "Get Info"
    subtitle: info.subtitle
    failureText: info.failureText
    headerItem: Component { ArtWell { model: info.artWell } }

    TrackInfoDialogModel {
        id: info
        runner: sheet.runner
        sheets: sheet.sheets
        onCloseRequested: sheet.close()
    }
    Component.onCompleted: {
        info.songId = songId;
        info.load();
        open();
    }
    onClosed: done()

    // Each field writes its own property of the model by name: a write through a computed key
    // on the model did not reach it, and Save stored the title the sheet opened with.
    component Field: LabeledField {
        id: labeled
        property string key
        property string placeholder
        property alias text: field.text
        signal edited(string text)
        SheetTextField {
            id: field
            objectName: labeled.key + "Field"
            placeholderText: labeled.placeholder
            refused: labeled.hint !== ""
            onTextEdited: labeled.edited(text)
        }
    }

    Field { label: "Title"; key: "title"; placeholder: "Title"; text: info.title; onEdited: (t) => info.title = t }
    Field { label: "Artist"; key: "artist"; placeholder: "Artist"; text: info.artist; onEdited: (t) => info.artist = t }
    Field { label: "Album"; key: "album"; placeholder: "Album"; text: info.album; onEdited: (t) => info.album = t }
    Field { label: "Album Artist"; key: "albumArtist"; placeholder: "Album artist"; text: info.albumArtist; onEdited: (t) => info.albumArtist = t }
    Field { label: "Composer"; key: "composer"; placeholder: "Composer"; text: info.composer; onEdited: (t) => info.composer = t }
    Field { label: "Genre"; key: "genre"; placeholder: "Genre"; text: info.genre; onEdited: (t) => info.genre = t }
    Row {
        width: parent.width
        spacing: 12
        Field { width: (parent.width - 24) / 3; label: "Year"; key: "year"; placeholder: "----"; text: info.year; hint: info.yearHint; onEdited: (t) => info.year = t }
        Field { width: (parent.width - 24) / 3; label: "Track"; key: "trackNumber"; placeholder: "--"; text: info.trackNumber; hint: info.trackNumberHint; onEdited: (t) => info.trackNumber = t }
        Field { width: (parent.width - 24) / 3; label: "Disc"; key: "discNumber"; placeholder: "--"; text: info.discNumber; hint: info.discNumberHint; onEdited: (t) => info.discNumber = t }
    }
    LabeledField {
        label: "Lyrics"
        Rectangle {
            width: parent.width
            height: 120
            radius: 10
            color: Theme.fieldFill
            border.color: Theme.border
            border.width: 1
            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                ScrollBar.vertical: OverlayScrollBar {}
                TextArea {
                    objectName: "lyricsEditor"
                    text: info.lyrics
                    onTextChanged: if (text !== info.lyrics) info.lyrics = text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Theme.textPrimary
                    padding: 8
                    selectByMouse: true
                    background: null
                }
            }
        }
    }
    Column {
        width: parent.width
        spacing: 8
        Text {
            objectName: "lyricsLine"
            width: parent.width
            text: info.lyricsLine
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
            elide: Text.ElideRight
        }
        Row {
            spacing: 8
            SheetButton {
                objectName: "findLyricsButton"
                small: true
                text: "Find Different Lyrics"
                onClicked: findLyrics.open()
            }
            SheetButton {
                objectName: "saveLyricsButton"
                small: true
                text: "Save Lyrics to File"
                enabled: info.canSaveLyrics
                disabledOpacity: 0.4
                onClicked: confirm.open()
            }
            SheetButton {
                objectName: "removeLyricsButton"
                small: true
                text: "Remove Lyrics"
                enabled: info.canRemoveLyrics
                disabledOpacity: 0.4
                onClicked: info.removeLyrics()
            }
        }
    }

    FindLyricsSheet {
        id: findLyrics
        parent: T.Overlay.overlay
        runner: sheet.runner
        songId: info.songId
        songTitle: info.subtitle
        songArtist: info.artist
        lrclibBase: sheet.lrclibBase
        timeoutMs: sheet.lookupTimeoutMs
        onChosen: info.reloadLyricsState()
    }
    SaveLyricsConfirm {
        id: confirm
        parent: T.Overlay.overlay
        onAnswered: (save) => { if (save) info.saveLyricsToFile() }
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
