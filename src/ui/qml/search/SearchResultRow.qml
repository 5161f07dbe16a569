import QtQuick
import Vorrata

// One search result: a picture (or the track number on an album or playlist page), the name
// over an optional second line, and the type or the length on the right, on the selection box
// when the keys rest on it. Draws only; the overlay attaches clicks, hover and the menu.
Item {
    id: root

    property string name
    property string subtitle
    property string artPath
    property string shape: "square"
    property string typeLabel
    property string kind
    property playlistValue playlist
    property bool albumStyle
    property string trackNumber
    property string duration
    property bool selected

    implicitHeight: 52

    SelectionBox {
        anchors.fill: parent
        isOn: root.selected
    }

    Row {
        id: line
        x: 10
        width: root.width - 20
        height: root.height
        spacing: 12

        Item {
            id: left
            objectName: "rowLeading"
            width: root.albumStyle ? 28 : 40
            height: parent.height

            Text {
                objectName: "trackNumber"
                visible: root.albumStyle
                anchors.fill: parent
                text: root.trackNumber
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
            Loader {
                objectName: "rowPlaylistCover"
                active: !root.albumStyle && root.kind === "playlist"
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: PlaylistCoverView {
                    playlist: root.playlist
                    size: 40
                }
            }
            Loader {
                objectName: "rowPicture"
                active: !root.albumStyle && root.kind !== "playlist"
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Artwork {
                    path: root.artPath
                    size: 40
                    shape: root.shape === "circle" ? ArtworkPicture.Circle
                         : root.shape === "rounded" ? ArtworkPicture.Rounded
                         : ArtworkPicture.Square
                }
            }
        }

        Column {
            objectName: "rowTexts"
            width: line.width - left.width - right.width - 2 * line.spacing - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "rowName"
                width: parent.width
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font(Fonts.BodyLarge)
                color: Theme.textPrimary
            }
            Text {
                objectName: "rowSubtitle"
                visible: root.subtitle.length > 0
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
        }

        Text {
            id: right
            objectName: "rowTrailing"
            anchors.verticalCenter: parent.verticalCenter
            text: root.albumStyle ? root.duration : root.typeLabel
            textFormat: Text.PlainText
            font: root.albumStyle ? Fonts.font(Fonts.BodyMedium)
                                  : Fonts.font(Fonts.LabelMedium)
            color: Theme.textSecondary
        }
    }
}
