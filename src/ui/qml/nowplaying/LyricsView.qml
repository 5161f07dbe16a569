import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// Draws one lyrics display: the timed list that follows playback, plain text under "Not
// timed", or one centred sentence. Which line is current and whether the list follows it
// are decided by TimedLyricsController.
Item {
    id: root

    property QtObject pane
    property Player player
    property real fontSize: 15
    property bool held: false
    readonly property alias timed: controller

    TimedLyricsController {
        id: controller
        pane: root.pane
        player: root.player
        held: root.held
        viewHeight: timedList.height
    }

    Text {
        objectName: "lyricsMessage"
        anchors.fill: parent
        visible: root.pane.message !== ""
        text: root.pane.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Fonts.font(Fonts.BodyMedium)
        color: Theme.textSecondary
    }

    Column {
        anchors.fill: parent
        spacing: 8
        visible: root.pane.kind === "plain"

        Text {
            text: "Not timed"
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
        Flickable {
            width: parent.width
            height: parent.height - 28
            clip: true
            contentHeight: plain.height + 8
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: OverlayScrollBar {}
            Text {
                id: plain
                width: parent.width
                text: root.pane.plainText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.named(Fonts.OxaniumSemiBold, root.fontSize)
                color: Theme.textPrimary
            }
        }
    }

    // The fade reaches 16 points past the pane on both sides while the rows keep their text
    // aligned with it.
    Item {
        id: timedArea
        x: -16
        width: root.width + 32
        height: root.height
        visible: root.pane.kind === "timed"
        layer.enabled: visible && NeonStyle.drawsEffects(GraphicsInfo.api) && fade.item !== null
        layer.effect: fade.item ? fade.item.effect : null

        Loader {
            id: fade
            active: timedArea.visible && !Env.effectsHeld
                    && !NeonStyle.halosFromPictures(GraphicsInfo.api)
            source: "LyricsFade.qml"
        }

        ListView {
            id: timedList
            objectName: "timedList"
            anchors.fill: parent
            clip: true
            model: controller.lines
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 400
            header: Item { width: 1; height: controller.topInset }
            footer: Item { width: 1; height: controller.bottomInset }
            ScrollBar.vertical: OverlayScrollBar {}

            // A drag, a flick or the wheel (the list's own, which scrolls it) moves the lines
            // under the person's hand: the glide to the current line gives way and following
            // pauses.
            onDraggingChanged: if (dragging) movedByHand()
            onFlickingChanged: if (flicking) movedByHand()
            onMovementStarted: movedByHand()
            function movedByHand() {
                glide.stop()
                controller.pauseFollowing()
            }

            NumberAnimation {
                id: glide
                target: timedList
                property: "contentY"
                duration: 450
                easing.type: Easing.InOutQuad
            }

            // Brings the row's point at 30 % of its height to 30 % of the view's height.
            function scrollToRow(animated) {
                if (count === 0 || !controller.following)
                    return;
                const from = contentY;
                positionViewAtIndex(controller.scrollRow, ListView.Beginning);
                const item = itemAtIndex(controller.scrollRow);
                if (!item) {
                    return;
                }
                const target = Math.max(originY - controller.topInset,
                                        item.y + item.height * 0.3 - height * 0.3);
                glide.stop();
                if (animated) {
                    contentY = from;
                    glide.from = from;
                    glide.to = target;
                    glide.start();
                } else {
                    contentY = target;
                }
            }

            Connections {
                target: controller
                function onActiveIndexChanged() { timedList.scrollToRow(true) }
                function onFollowingChanged() { timedList.scrollToRow(true) }
                function onViewHeightChanged() { timedList.scrollToRow(false) }
            }
            onCountChanged: scrollToRow(false)

            delegate: Item {
                id: line

                required property int index
                required property string text
                required property bool isBreak
                required property bool isActive
                required property bool isPast

                width: ListView.view.width
                height: label.height + 12

                NeonGlow {
                    x: 16
                    y: 6
                    width: line.width - 32
                    height: label.height
                    active: line.isActive
                    color: Env.accentColor
                    radius: root.fontSize * 0.4
                    alpha: 0.4

                    Text {
                        id: label
                        objectName: "lyricLine"
                        width: line.width - 32
                        text: line.isBreak ? "\u2022  \u2022  \u2022" : line.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Fonts.named(Fonts.OxaniumSemiBold, root.fontSize)
                        color: line.isActive ? Env.accentColor
                             : line.isPast ? Theme.withAlpha(Theme.lyricsPast, 0.55)
                             : Theme.lyricsAhead
                        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.OutQuad } }

                        SequentialAnimation on opacity {
                            running: line.isBreak && line.isActive
                            loops: Animation.Infinite
                            onRunningChanged: if (!running) label.opacity = 1
                            NumberAnimation { to: 0.35; duration: 1200; easing.type: Easing.InOutQuad }
                            NumberAnimation { to: 1.0; duration: 1200; easing.type: Easing.InOutQuad }
                        }
                    }
                }
                TapHandler {
                    cursorShape: Qt.PointingHandCursor
                    onTapped: controller.lineClicked(line.index)
                }
            }
        }
        // Where no shader fades the list's ends, the panel's own colour is laid over them, as
        // the fade's mask shades them: from the ends to the full text at 14 % and 80 %.
        Rectangle {
            objectName: "fadeCoverTop"
            visible: NeonStyle.halosFromPictures(GraphicsInfo.api)
            width: parent.width
            height: parent.height * 0.14
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.panelFill }
                GradientStop {
                    position: 1.0
                    color: Theme.withAlpha(Theme.panelFill, 0)
                }
            }
        }
        Rectangle {
            objectName: "fadeCoverBottom"
            visible: NeonStyle.halosFromPictures(GraphicsInfo.api)
            width: parent.width
            height: parent.height * 0.2
            y: parent.height - height
            gradient: Gradient {
                GradientStop {
                    position: 0.0
                    color: Theme.withAlpha(Theme.panelFill, 0)
                }
                GradientStop { position: 1.0; color: Theme.panelFill }
            }
        }
    }
}
