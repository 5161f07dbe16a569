import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// Another device's session: a click (or the accessibility press) plays it here, the close
// button turns it down. Every text comes from `card` and may come from another device.
Item {
    id: root

    property QtObject card

    implicitHeight: row.implicitHeight + 20

    // The glow behind everything.
    Loader {
        anchors.fill: parent
        active: !Env.effectsHeld
        source: NeonStyle.halosFromPictures(GraphicsInfo.api) ? "BroadcastGlowPicture.qml"
                                                               : "BroadcastGlow.qml"
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.withAlpha(Theme.fieldFill, 0.35)
        border.width: 1.5
        border.color: Theme.withAlpha(Env.accentColor, 0.8)
    }

    MouseArea {
        id: clickArea
        objectName: "cardArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.card.takeOver()
        ToolTip.visible: containsMouse && !closeButton.hovered
        ToolTip.text: "Play here"
        ToolTip.delay: 800
    }

    Accessible.role: Accessible.Button
    Accessible.name: "Play here"
    Accessible.onPressAction: root.card.takeOver()

    Row {
        id: row
        x: 10
        y: 10
        width: root.width - 14
        spacing: 0

        Artwork {
            anchors.verticalCenter: parent.verticalCenter
            path: root.card ? root.card.artPath : ""
            size: 48
        }
        Item { width: 10; height: 1 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 48 - 10 - 2 - 28
            spacing: 0

            Row {
                spacing: 8
                StatusBadge {
                    objectName: "statusBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    playing: root.card ? root.card.isPlaying : false
                    text: root.card ? root.card.status : ""
                }
                Text {
                    objectName: "deviceLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, parent.parent.width - x)
                    text: root.card ? root.card.deviceLine : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelMedium)
                    color: Theme.textPrimary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Item { width: 1; height: 3 }
            NeonText {
                objectName: "title"
                width: parent.width
                height: implicitHeight
                text: root.card ? root.card.title : ""
                font: Fonts.font(Fonts.TitleLarge)
                textColor: Env.accentColor
                glowRadius: 6
                glowAlpha: 0.6
                stripsDiacritics: true
                elide: Text.ElideRight
            }
            Item {
                width: 1
                height: 2
                visible: artist.visible
            }
            Text {
                id: artist
                objectName: "artistLine"
                visible: root.card ? root.card.hasArtist : false
                width: parent.width
                text: root.card ? root.card.artistLine : ""
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.BodySmall)
                color: Theme.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Item { width: 2; height: 1 }
        Button {
            id: closeButton
            objectName: "closeButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            padding: 0
            background: Item {}
            hoverEnabled: true
            contentItem: Icon {
                name: "xmark"
                size: 13
                color: Theme.textSecondary
            }
            ToolTip.visible: hovered
            ToolTip.text: "Dismiss"
            ToolTip.delay: 800
            onClicked: root.card.dismiss()
        }
    }
}
