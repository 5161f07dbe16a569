import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A playlist's page: back button and header (cover, name, song count, Play, Shuffle, details),
// the description and tags, then the songs by the state of their read. The rules (current
// version of the playlist, subtitle, read states, reorder) are PlaylistPageModel's.
Item {
    id: page

    objectName: "PlaylistPage"

    property LibraryModel library
    property LibraryEditChain edits
    // The window's open sheets, handed to the details sheet.
    property OpenSheets sheets
    property Player player
    property QtObject navigator
    property alias playlistId: pageModel.playlistId
    property alias playlist: pageModel.playlist
    property bool hasBack: true
    readonly property alias model: pageModel
    signal back()

    PlaylistPageModel {
        id: pageModel
        library: page.library
        edits: page.edits
        player: page.player
    }
    Binding {
        target: pageModel.songs
        property: "navigator"
        value: page.navigator
    }

    readonly property var current: pageModel.current
    readonly property real headerRaise: 16

    Column {
        id: content
        width: page.width
        spacing: 24

        Row {
            x: 24
            width: parent.width - 48
            spacing: 10
            topPadding: 24 - page.headerRaise
            Item {
                width: back.visible ? back.width : 0
                height: back.height + page.headerRaise
                visible: page.hasBack
                BackButton {
                    id: back
                    y: page.headerRaise
                    onActivated: page.back()
                }
            }
            DetailHeader {
                objectName: "playlistHeader"
                width: parent.width - (page.hasBack ? back.width + 10 : 0)
                playlist: page.current
                artPath: page.current.coverPath
                title: page.current.name
                subtitle: pageModel.subtitle
                artSize: 200
                shape: ArtworkPicture.Rounded
                hasPlay: pageModel.canPlay
                hasShuffle: pageModel.canPlay
                hasInfo: true
                hasArtDoubleClick: true
                infoTooltip: "Edit details"
                artTooltip: "Double-click to change the cover"
                onPlay: pageModel.play()
                onShuffle: pageModel.shuffle()
                onInfo: page.openDetails(false)
                onArtDoubleClicked: page.openDetails(true)
            }
        }
        Text {
            x: 24
            width: parent.width - 48
            visible: page.current.description.length > 0
            text: page.current.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font: Fonts.font(Fonts.BodyMedium)
        }
        TagChipRow {
            objectName: "playlistTags"
            x: 24
            width: parent.width - 48
            visible: page.current.tags.length > 0
            tags: page.current.tags
        }
        Text {
            objectName: "songsMessage"
            x: 24
            width: parent.width - 48
            visible: text.length > 0
            text: pageModel.state === "failed" ? pageModel.failureText
                  : pageModel.state === "ready" && pageModel.songs.libraryEmpty ? pageModel.emptyText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: pageModel.state === "failed" ? Theme.danger : Theme.textSecondary
            font: Fonts.font(Fonts.BodyLarge)
        }
    }

    SongListView {
        objectName: "playlistSongs"
        visible: pageModel.state === "ready" && !pageModel.songs.libraryEmpty
        anchors.top: parent.top
        anchors.topMargin: content.height + 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        model: pageModel.songs
        showsControls: false
    }

    function openDetails(focusCover) {
        details.focusCover = focusCover;
        details.active = true;
    }

    Popup {
        id: sheetPopup
        objectName: "detailsSheet"
        anchors.centerIn: parent
        modal: true
        // Like every sheet, it stays until Save or Cancel: a press beside it would throw away
        // the cover's unsaved edits.
        closePolicy: Popup.NoAutoClose
        visible: details.active
        padding: 0
        background: null
        onClosed: details.active = false
        contentItem: Loader {
            id: details
            property bool focusCover: false
            active: false
            sourceComponent: PlaylistDetailsSheet {
                playlist: page.current
                edits: page.edits
                sheets: page.sheets
                focusCover: details.focusCover
                onClosed: details.active = false
            }
        }
    }
}
