import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The cover tile and its lookup button over an ArtWellModel: the pending picture, else the
// stored cover, else the photo symbol; a double click opens the picture chooser, a drop of a
// file or picture lights the border while it hovers.
Row {
    id: well

    required property ArtWellModel model

    spacing: 16

    ImageFileChooser {
        id: chooser
        objectName: "chooser"
        Component.onCompleted: if (well.model.chooser === null) well.model.chooser = chooser
    }

    Item {
        id: tile
        objectName: "artTile"
        width: 96
        height: 96

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Theme.fieldFill
        }
        Artwork {
            anchors.fill: parent
            size: 96
            path: well.model.currentArtPath
            visible: !well.model.hasPending && path.length > 0
        }
        ArtPreview {
            id: preview
            objectName: "preview"
            anchors.fill: parent
            bytes: well.model.pendingArtData
            visible: well.model.hasPending
        }
        Icon {
            objectName: "placeholder"
            anchors.centerIn: parent
            name: "photo"
            size: 28
            color: Theme.textSecondary
            visible: well.model.hasPending ? !preview.hasImage
                                           : well.model.currentArtPath.length === 0
        }
        Rectangle {
            objectName: "tileBorder"
            anchors.fill: parent
            radius: 6
            color: "transparent"
            border.width: well.model.dropTargeted ? 2 : 1
            border.color: well.model.dropTargeted ? Env.accentColor : Theme.border
        }
        ImageDropArea {
            objectName: "dropArea"
            anchors.fill: parent
            well: well.model
        }
        MouseArea {
            anchors.fill: parent
            onDoubleClicked: well.model.chooseImageFile()
            ToolTip.visible: containsMouse
            ToolTip.text: "Double-click to choose an image, or drop one here"
            ToolTip.delay: 800
            hoverEnabled: true
        }
    }

    Column {
        anchors.bottom: tile.bottom
        spacing: 6

        Text {
            text: "Double-click or drop an image"
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelMedium)
            color: Theme.textSecondary
        }
        AbstractButton {
            id: fetch
            objectName: "getAlbumArt"
            enabled: well.model.canFetch
            focusPolicy: Qt.NoFocus
            leftPadding: 14
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            onClicked: well.model.getAlbumArt()
            contentItem: Row {
                spacing: 6
                BusyIndicator {
                    objectName: "spinner"
                    visible: well.model.fetching
                    running: visible
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Icon {
                    visible: !well.model.fetching
                    name: "sparkle.magnifyingglass"
                    size: 14
                    color: Theme.textPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "fetchText"
                    text: well.model.buttonText
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelLarge)
                    color: Theme.textPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: Theme.border
            }
        }
    }
}
