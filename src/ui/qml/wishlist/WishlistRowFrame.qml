import QtQuick
import QtQuick.Controls.Basic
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
        color: frame.hovered ? Theme.hoverFill : "transparent"
    }
    HoverHandler { id: hover }

    PreviewArtLook {
        id: look
        canPreview: frame.canPreview
        state: frame.previewState
        hovered: artHover.hovered
    }
    RemoteThumbnail {
        id: artwork
        objectName: "rowArtwork"
        x: 8
        y: 6
        width: 48
        height: 48
        side: 48
        url: frame.art
        crt: look.crtOn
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
            HoverHandler {
                id: artHover
                enabled: frame.canPreview
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                enabled: frame.canPreview
                onTapped: frame.previewToggled()
            }
            ToolTip.visible: artHover.hovered && look.toolTip !== ""
            ToolTip.text: look.toolTip
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, look.dimOpacity)
                visible: look.overlayShown
            }
            NeonGlow {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: look.symbol === "play"
                color: frame.accent
                radius: 8
                alpha: 0.8
                Icon {
                    anchors.centerIn: parent
                    name: "play.fill"
                    size: 17
                    font.bold: true
                    color: frame.accent
                }
            }
            BusyIndicator {
                objectName: "previewSpinner"
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: look.symbol === "spinner"
                running: visible
            }
            Item {
                anchors.centerIn: parent
                width: 30
                height: 30
                visible: look.symbol === "ring"
                Canvas {
                    id: track
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.globalAlpha = 0.25;
                        ctx.lineWidth = 2.5;
                        ctx.lineCap = "butt";
                        ctx.strokeStyle = frame.accent;
                        ctx.beginPath();
                        ctx.arc(width / 2, height / 2, width / 2 - 1.25, 0, 2 * Math.PI, false);
                        ctx.stroke();
                    }
                }
                NeonGlow {
                    anchors.fill: parent
                    color: frame.accent
                    radius: 5
                    alpha: 0.7
                    Canvas {
                        id: ring
                        objectName: "previewRing"
                        width: 30
                        height: 30
                        property real played: 0
                        onPlayedChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d");
                            ctx.reset();
                            if (played >= 1)
                                return;
                            ctx.lineWidth = 2.5;
                            ctx.lineCap = "round";
                            ctx.strokeStyle = frame.accent;
                            ctx.beginPath();
                            // What is left runs clockwise from the played share to the top.
                            ctx.arc(width / 2, height / 2, width / 2 - 1.25,
                                    -Math.PI / 2 + 2 * Math.PI * played, 3 * Math.PI / 2, false);
                            ctx.stroke();
                        }
                        FrameAnimation {
                            running: look.symbol === "ring"
                            onTriggered: ring.played = frame.progress()
                        }
                    }
                }
                NeonGlow {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    color: frame.accent
                    radius: 6
                    alpha: 0.8
                    Icon {
                        anchors.centerIn: parent
                        name: "stop.fill"
                        size: 10
                        font.bold: true
                        color: frame.accent
                    }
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
            font: Fonts.font(Fonts.BodyLarge)
            color: frame.textColor
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: frame.subtitle
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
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
