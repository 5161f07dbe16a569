import QtQuick
import Vorrata

// An album cover or artist photo tile: the dark tile with the shape's grey symbol until the
// thumbnail is there, then the picture; while the owning cell is hovered, the picture strikes
// into a black-and-white CRT look with scanlines. A placeholder never changes on hover.
Item {
    id: root

    property string path
    property real size: 100
    property int shape: ArtworkPicture.Square
    property bool hovered
    readonly property bool crtOn: flicker.lit && picture.hasImage
    readonly property alias hasImage: picture.hasImage
    readonly property alias pending: picture.pending

    implicitWidth: size
    implicitHeight: size

    NeonFlicker {
        id: flicker
        active: root.hovered
    }
    ArtworkPicture {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        path: root.path
        size: root.size
        shape: root.shape
        version: Env.artworkVersion
        crt: root.crtOn
    }
    Icon {
        objectName: "placeholder"
        anchors.centerIn: parent
        visible: !picture.hasImage
        name: root.shape === ArtworkPicture.Circle ? "person.fill"
              : root.shape === ArtworkPicture.Rounded ? "music.note.list" : "music.note"
        size: root.size * 0.35
        color: Theme.textSecondary
    }
}
