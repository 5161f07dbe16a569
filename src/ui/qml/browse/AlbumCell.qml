import QtQuick
import Vorrata

// An album in a shelf or grid: the cover (accent glow while hovered), the name and the artist
// or year; while hovered a menu button and a play button over the cover. Right click opens
// the album menu. `actions` is the window's CellActions.
HoverCell {
    id: root

    property albumValue album
    property real size: 150
    property bool showsYear: false
    property var actions

    faceWidth: size
    faceHeight: size + 8 + nameLine.height + subtitleLine.height

    onRightClicked: (at) => { if (root.actions) root.actions.presentAlbumMenu(root.album, at) }

    NeonGlow {
        width: root.size
        height: root.size
        active: root.hovered
        radius: 24
        alpha: 0.5
        Artwork {
            objectName: "albumArtwork"
            path: root.album.artPath
            size: root.size
            shape: ArtworkPicture.Square
            hovered: root.hovered
        }
    }
    Item {
        width: root.size
        height: root.size
        visible: root.hovered
        CellHoverControls {
            leading: CellMenuButton {
                objectName: "albumMenuButton"
                onMenuRequested: (anchor) => {
                    if (root.actions)
                        root.actions.presentAlbumMenu(root.album, anchor)
                }
            }
            trailing: GlowCircleButton {
                systemImage: "play.fill"
                iconOffsetX: 1
                onClicked: if (root.actions) root.actions.playAlbum(root.album, false)
            }
        }
    }
    NameText {
        id: nameLine
        objectName: "nameLine"
        y: root.size + 8
        width: root.size
        text: root.album.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        face: Fonts.font(Fonts.BodyMedium)
        color: Theme.textPrimary
    }
    NameText {
        id: subtitleLine
        y: nameLine.y + nameLine.height
        width: root.size
        text: root.showsYear ? root.album.yearText : root.album.artistName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        face: Fonts.font(Fonts.BodySmall)
        color: Theme.textSecondary
    }
}
