import QtQuick
import Vorrata

// The frame both wishlist rows share: the artwork, the title over a second line, a flexible
// gap, then the row's own controls (its children) at the trailing end; the background lights
// while the pointer is anywhere over the row.
Item {
    id: frame

    property string art
    property string title
    property string subtitle
    property color textColor
    property color subtleColor
    // The artwork's preview: whether the row has one, its state ("idle", "loading",
    // "playing"), the ring's colour and where the played share comes from.
    property bool canPreview: false
    property string previewState: "idle"
    property color accent: "white"
    property var progress: function() { return 0 }
    signal previewToggled()
    readonly property bool hovered: hover.hovered
    default property alias trailing: trailingRow.data

    implicitHeight: 48 + 12

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: frame.hovered ? Qt.rgba(245 / 255, 245 / 255, 245 / 255, 0.08) : "transparent"
    }
    HoverHandler { id: hover }

    RemoteThumbnail {
        id: artwork
        objectName: "rowArtwork"
        x: 8
        y: 6
        width: 48
        height: 48
        side: 48
        url: frame.art
        Icon {
            anchors.centerIn: parent
            visible: !artwork.hasImage
            name: "music.note"
            size: 18
            color: frame.subtleColor
        }
        Item {
            id: previewArt
            objectName: "previewArt"
            anchors.fill: parent
            visible: frame.canPreview
            readonly property bool busy: frame.previewState !== "idle"
            HoverHandler { id: artHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: frame.previewToggled() }
            Rectangle {
                anchors.fill: parent
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.55)
                visible: artHover.hovered || previewArt.busy
            }
            Icon {
                anchors.centerIn: parent
                visible: artHover.hovered && !previewArt.busy
                name: "play.fill"
                size: 20
                color: "white"
            }
            Icon {
                anchors.centerIn: parent
                visible: previewArt.busy
                name: "stop.fill"
                size: 14
                color: "white"
            }
            Canvas {
                id: ring
                objectName: "previewRing"
                anchors.centerIn: parent
                width: 34
                height: 34
                visible: previewArt.busy
                property real remaining: 1
                onRemainingChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    ctx.lineWidth = 2.5;
                    ctx.strokeStyle = frame.accent;
                    ctx.beginPath();
                    ctx.arc(width / 2, height / 2, width / 2 - 2, -Math.PI / 2,
                            -Math.PI / 2 + 2 * Math.PI * remaining, false);
                    ctx.stroke();
                }
                FrameAnimation {
                    running: ring.visible
                    onTriggered: ring.remaining = 1 - frame.progress()
                }
            }
        }
    }
    Column {
        x: artwork.x + artwork.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, trailingRow.x - x - 8)
        spacing: 2
        Text {
            objectName: "rowTitle"
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: frame.title
            textFormat: Text.PlainText
            font: Fonts.named("OxaniumRoman-Light", 16)
            color: frame.textColor
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: frame.subtitle
            textFormat: Text.PlainText
            font: Fonts.named("OxaniumRoman-Light", 14)
            color: frame.subtleColor
        }
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
    }
}
