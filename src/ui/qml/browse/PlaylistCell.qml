import QtQuick
import Vorrata

// A playlist in a shelf or grid: its cover, name and track count; while hovered shuffle and
// play buttons. No context menu.
HoverCell {
    id: root

    property playlistValue playlist
    property real size: 150
    property var actions

    faceWidth: size
    faceHeight: size + 8 + nameLine.height + countLine.height

    NeonGlow {
        width: root.size
        height: root.size
        active: root.hovered
        radius: 24
        alpha: 0.5
        PlaylistCoverView {
            playlist: root.playlist
            size: root.size
            hovered: root.hovered
        }
    }
    Item {
        width: root.size
        height: root.size
        visible: root.hovered
        CellHoverControls {
            leading: GlowCircleButton {
                systemImage: "shuffle"
                onClicked: if (root.actions) root.actions.playPlaylist(root.playlist, true)
            }
            trailing: GlowCircleButton {
                systemImage: "play.fill"
                iconOffsetX: 1
                onClicked: if (root.actions) root.actions.playPlaylist(root.playlist, false)
            }
        }
    }
    Text {
        id: nameLine
        objectName: "nameLine"
        y: root.size + 8
        width: root.size
        text: root.playlist.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: Fonts.font(Fonts.BodyMedium)
        color: Theme.textPrimary
    }
    Text {
        id: countLine
        y: nameLine.y + nameLine.height
        width: root.size
        text: BrowseRules.countText(root.playlist.trackCount, qsTr("track"))
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodySmall)
        color: Theme.textSecondary
    }
}
