import QtQuick
import Vorrata

// A playlist's cover: the kit's rounded placeholder tile until the playlists screens draw the
// real cover here.
Item {
    id: root

    property var playlist
    property real size: 150
    property bool hovered

    implicitWidth: size
    implicitHeight: size

    Artwork {
        anchors.fill: parent
        size: root.size
        shape: ArtworkPicture.Rounded
        hovered: root.hovered
    }
}
