import QtQuick
import QtQuick.Controls
import Vorrata

// The large header of a detail page: artwork (or a playlist's cover) beside the title, an
// optional upper-case second line, the subtitle, the buttons whose handlers the page gives
// (Play, Shuffle, info, share, in that order) and an optional accessory. A page that gives no
// handler gets no button row. A double click on the artwork (inside the circle for a circular
// one) runs `artDoubleClicked` when the page handles it.
Item {
    id: root

    property string artPath
    // A playlist page's playlist: its cover stands in for the artwork.
    property playlistValue playlist
    readonly property bool showsPlaylist: playlist.id.length > 0
    property string title
    property string secondary
    property string subtitle
    property real artSize: 200
    property int shape: ArtworkPicture.Square
    property bool hasPlay: false
    property bool hasShuffle: false
    property bool hasInfo: false
    property bool hasShare: false
    property bool hasArtDoubleClick: false
    property string infoTooltip: qsTr("Edit album info")
    property string artTooltip: qsTr("Double-click to change the artist image")
    property Component accessory: null
    signal play()
    signal shuffle()
    signal info()
    signal share()
    signal artDoubleClicked()

    readonly property bool hasButtons: hasPlay || hasShuffle || hasInfo || hasShare

    implicitHeight: Math.max(artSize, textColumn.implicitHeight)

    Item {
        id: art
        objectName: "headerArt"
        width: root.artSize
        height: root.artSize
        anchors.verticalCenter: parent.verticalCenter

        Loader {
            active: root.showsPlaylist
            sourceComponent: PlaylistCoverView { playlist: root.playlist; size: root.artSize }
        }
        Artwork {
            visible: !root.showsPlaylist
            path: root.artPath
            size: root.artSize
            shape: root.shape
        }
        HoverHandler {
            id: artHover
            enabled: root.hasArtDoubleClick
        }
        ToolTip.visible: root.hasArtDoubleClick && artHover.hovered
        ToolTip.text: root.artTooltip
        TapHandler {
            enabled: root.hasArtDoubleClick
            onTapped: (point) => {
                if (tapCount === 2 && (root.shape !== ArtworkPicture.Circle
                        || BrowseRules.insideCircle(point.position.x, point.position.y, root.artSize)))
                    root.artDoubleClicked()
            }
        }
    }
    Column {
        id: textColumn
        x: root.artSize + 20
        width: root.width - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        NeonText {
            width: parent.width
            text: root.title
            role: Fonts.HeadlineLarge
            elide: Text.ElideRight
        }
        NameText {
            objectName: "secondaryLine"
            visible: root.secondary.length > 0
            text: BrowseRules.upperCaseWithoutAccents(root.secondary)
            textFormat: Text.PlainText
            face: Fonts.font(Fonts.TitleLarge)
            color: Theme.textPrimary
        }
        NameText {
            text: root.subtitle
            textFormat: Text.PlainText
            face: Fonts.font(Fonts.BodyLarge)
            color: Theme.textSecondary
        }
        Item { visible: root.hasButtons; width: 1; height: 4 }
        Row {
            objectName: "buttonRow"
            visible: root.hasButtons
            spacing: 10
            Rectangle {
                objectName: "playButton"
                visible: root.hasPlay
                width: playLabel.implicitWidth + 28
                height: playLabel.implicitHeight + 14
                radius: height / 2
                color: Env.accentColor
                Row {
                    id: playLabel
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { name: "play.fill"; size: 11; color: "black"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: qsTr("Play"); textFormat: Text.PlainText; color: "black"; font: Fonts.font(Fonts.LabelLarge) }
                }
                TapHandler { onTapped: root.play() }
            }
            Rectangle {
                objectName: "shuffleButton"
                visible: root.hasShuffle
                width: shuffleLabel.implicitWidth + 28
                height: shuffleLabel.implicitHeight + 14
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: Theme.border
                Row {
                    id: shuffleLabel
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { name: "shuffle"; size: 11; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: qsTr("Shuffle"); textFormat: Text.PlainText; color: Theme.textPrimary; font: Fonts.font(Fonts.LabelLarge) }
                }
                TapHandler { onTapped: root.shuffle() }
            }
            Icon {
                objectName: "infoButton"
                visible: root.hasInfo
                name: "info.circle"
                size: 16
                topPadding: 5
                bottomPadding: 5
                color: infoHover.hovered ? Env.accentColor : Theme.textSecondary
                ToolTip.visible: infoHover.hovered
                ToolTip.text: root.infoTooltip
                HoverHandler { id: infoHover }
                TapHandler { onTapped: root.info() }
            }
            Icon {
                objectName: "shareButton"
                visible: root.hasShare
                name: "square.and.arrow.up"
                size: 16
                topPadding: 5
                bottomPadding: 5
                color: shareHover.hovered ? Env.accentColor : Theme.textSecondary
                ToolTip.visible: shareHover.hovered
                ToolTip.text: qsTr("Share link")
                HoverHandler { id: shareHover }
                TapHandler { onTapped: root.share() }
            }
        }
        Item { visible: root.accessory !== null; width: 1; height: 4 }
        Loader {
            active: root.accessory !== null
            sourceComponent: root.accessory
        }
    }
}
