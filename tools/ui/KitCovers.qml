import QtQuick
import Vorrata

// The library's covers as square, rounded and circle tiles, for screenshots; the first tile
// with art in each row is hovered (the CRT look) and the last shows the placeholder.
Item {
    id: page

    width: 1360
    height: 740

    readonly property var albums: typeof shotAlbums !== "undefined" ? shotAlbums : []
    readonly property int hoveredIndex: {
        for (let i = 0; i < albums.length; ++i)
            if (albums[i].path !== "")
                return i
        return -1
    }
    readonly property var shapes: [ArtworkPicture.Square, ArtworkPicture.Rounded,
                                   ArtworkPicture.Circle]

    Rectangle {
        color: Theme.background
        anchors.fill: parent
    }
    Column {
        x: 24
        y: 24
        spacing: 24

        Repeater {
            model: page.shapes
            delegate: Row {
                id: shelf
                required property int modelData
                spacing: 16
                Repeater {
                    model: Math.min(page.albums.length, 8) + 1
                    delegate: Column {
                        required property int index
                        readonly property bool placeholder: index >= Math.min(page.albums.length, 8)
                        spacing: 6
                        Artwork {
                            size: 120
                            shape: shelf.modelData
                            path: parent.placeholder ? "" : page.albums[parent.index].path
                            hovered: parent.index === page.hoveredIndex
                        }
                        Text {
                            width: 120
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font: Fonts.font(Fonts.LabelMedium)
                            text: parent.placeholder ? "(no art)" : page.albums[parent.index].name
                        }
                    }
                }
            }
        }
    }
}
