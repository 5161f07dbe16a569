import QtQuick
import Vorrata

// An artist in a shelf or grid: the round photo (accent glow while hovered), the name and,
// when asked, the album count. Right click opens the artist menu.
HoverCell {
    id: root

    property artistValue artist
    property real size: 130
    property bool showsAlbumCount: true
    property var actions

    faceWidth: size
    faceHeight: size + 8 + nameLine.height + (countLine.visible ? countLine.height : 0)

    onRightClicked: (at) => { if (root.actions) root.actions.presentArtistMenu(root.artist, at) }

    NeonGlow {
        width: root.size
        height: root.size
        active: root.hovered
        radius: 24
        alpha: 0.5
        Artwork {
            path: root.artist.imagePath
            size: root.size
            shape: ArtworkPicture.Circle
            hovered: root.hovered
        }
    }
    NameText {
        id: nameLine
        objectName: "nameLine"
        y: root.size + 8
        width: root.size
        horizontalAlignment: Text.AlignHCenter
        text: root.artist.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        face: Fonts.font(Fonts.BodyMedium)
        color: Theme.textPrimary
    }
    Text {
        id: countLine
        visible: root.showsAlbumCount
        y: nameLine.y + nameLine.height
        width: root.size
        horizontalAlignment: Text.AlignHCenter
        text: BrowseRules.countText(root.artist.albumCount, qsTr("album"))
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodySmall)
        color: Theme.textSecondary
    }
}
