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
