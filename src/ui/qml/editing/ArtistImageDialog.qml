import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vorrata

// "Artist Image": the artist's photo in a round tile that takes a chosen or dropped picture,
// and "Save". Made for one opening: it opens itself and says `done` once it closed (Cancel,
// or after the save).
Popup {
    id: sheet

    property MetadataRunner runner
    // The window's open sheets, which a quit asks about the picture brought in here.
    property OpenSheets sheets
    property string artistId
    property string artistName
    property string imagePath
    readonly property alias model: artist
    readonly property alias chooser: chooser
    signal done()

    objectName: "ArtistImageDialog"
    parent: T.Overlay.overlay
    width: 380
    height: 300 + (failureLine.visible ? failureLine.height : 0)
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    background: DialogSurface {}

    ArtistImageDialogModel {
        id: artist
        runner: sheet.runner
        sheets: sheet.sheets
        artistId: sheet.artistId
        artistName: sheet.artistName
        imagePath: sheet.imagePath
        onCloseRequested: sheet.close()
    }
    ImageFileChooser {
        id: chooser
        objectName: "chooser"
        Component.onCompleted: if (artist.chooser === null) artist.chooser = chooser
    }
    Component.onCompleted: open()
    onClosed: done()

    contentItem: Column {
        spacing: 0

        Column {
            id: content
            width: sheet.width
            height: sheet.height - 1 - footer.height
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
            bottomPadding: 18
            spacing: 16

            Column {
                width: sheet.width - 48
                spacing: 4
                NeonText {
                    objectName: "sheetTitle"
                    text: "Artist Image"
                    role: Fonts.HeadlineMedium
                }
                Text {
                    objectName: "sheetSubtitle"
                    width: parent.width
                    text: sheet.artistName
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodySmall)
                    color: Theme.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Row {
                spacing: 16

                Item {
                    id: tile
                    objectName: "imageTile"
                    width: 110
                    height: 110

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.fieldFill
                    }
                    Artwork {
                        objectName: "storedImage"
                        anchors.fill: parent
                        size: 110
                        shape: ArtworkPicture.Circle
                        path: sheet.imagePath
                        visible: path.length > 0 && !(artist.hasPending && preview.hasImage)
                    }
                    ArtPreview {
                        id: preview
                        objectName: "preview"
                        anchors.fill: parent
                        round: true
                        bytes: artist.pendingArtData
                        visible: artist.hasPending
                    }
                    Icon {
                        objectName: "placeholder"
                        anchors.centerIn: parent
                        name: "person.fill"
                        size: 34
                        color: Theme.textSecondary
                        visible: sheet.imagePath.length === 0
                                 && !(artist.hasPending && preview.hasImage)
                    }
                    Rectangle {
                        objectName: "tileRing"
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: artist.dropTargeted ? 2 : 1
                        border.color: artist.dropTargeted ? Env.accentColor : Theme.border
                    }
                    ImageDropArea {
                        objectName: "dropArea"
                        anchors.fill: parent
                        target: artist
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onDoubleClicked: artist.chooseImageFile()
                        ToolTip.visible: containsMouse
                        ToolTip.text: "Double-click to choose an image, or drop one here"
                        ToolTip.delay: 800
                    }
                }
                Text {
                    anchors.verticalCenter: tile.verticalCenter
                    text: "Double-click or drop an image"
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelMedium)
                    color: Theme.textSecondary
                }
            }
        }
        Text {
            id: failureLine
            objectName: "failureLine"
            visible: artist.failureText !== ""
            width: sheet.width
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 8
            text: artist.failureText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.danger
        }
        Rectangle { width: sheet.width; height: 1; color: Theme.divider }
        Item {
            id: footer
            width: sheet.width
            height: buttonRow.height + 32
            Row {
                id: buttonRow
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                SheetButton {
                    objectName: "cancelButton"
                    text: "Cancel"
                    enabled: artist.canCancel
                    onClicked: sheet.close()
                }
                SheetButton {
                    objectName: "saveButton"
                    text: "Save"
                    prominent: true
                    enabled: artist.canSave
                    onClicked: artist.save()
                }
            }
        }
    }
}
