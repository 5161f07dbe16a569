import QtQuick
import Vorrata

// The square cover of a playlist (a playlistValue): a stored cover or the
// placeholder through the artwork view, a custom cover or a pile of sleeves rendered off the
// GUI thread; those two strike into a grey CRT look with scan lines while hovered.
Item {
    id: root

    property playlistValue playlist
    property real size: 100
    property bool hovered
    readonly property int kind: rendered.kind
    // Not `rendered.visible`: that reads false whenever an ancestor is hidden (a glow drawing
    // this cover from a hidden source), which would put the placeholder over the cover.
    readonly property bool drawsRendered: rendered.kind === PlaylistCoverImage.Custom
                                          || rendered.kind === PlaylistCoverImage.Pile
    readonly property bool ready: rendered.kind === PlaylistCoverImage.Custom
                                  || rendered.kind === PlaylistCoverImage.Pile
                                  ? rendered.ready : true

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    NeonFlicker {
        id: flicker
        active: root.hovered && (rendered.kind === PlaylistCoverImage.Custom
                                 || rendered.kind === PlaylistCoverImage.Pile)
    }
    PlaylistCoverImage {
        id: rendered
        objectName: "rendered"
        anchors.fill: parent
        playlist: root.playlist
        size: root.size
        crt: flicker.lit
        visible: root.drawsRendered
    }
    Loader {
        anchors.fill: parent
        active: !root.drawsRendered
        sourceComponent: Artwork {
            objectName: "artwork"
            path: rendered.kind === PlaylistCoverImage.Stored ? root.playlist.coverPath : ""
            size: root.size
            shape: ArtworkPicture.Rounded
            hovered: root.hovered
        }
    }
}
