import QtQuick
import Vorrata

// Every playlist of the library as its cover at the grid's, the header's and the small
// sizes, for screenshots; the first cover of the top row is hovered (the CRT look).
Item {
    id: page

    width: 1360
    height: 740

    readonly property var playlists: typeof shotPlaylists !== "undefined" ? shotPlaylists : []
    readonly property var sizes: [200, 120, 80, 79, 48]

    Rectangle {
        color: Theme.background
        anchors.fill: parent
    }
    Column {
        x: 24
        y: 24
        spacing: 20

        Repeater {
            model: page.sizes
            delegate: Row {
                id: shelf
                required property int modelData
                required property int index
                spacing: 16
                Repeater {
                    model: Math.min(page.playlists.length, 6)
                    delegate: Column {
                        required property int index
                        spacing: 4
                        PlaylistCoverView {
                            playlist: page.playlists[index]
                            size: shelf.modelData
                            hovered: shelf.index === 0 && index === 0
                        }
                        Text {
                            visible: shelf.modelData >= 120
                            width: shelf.modelData
                            elide: Text.ElideRight
                            text: page.playlists[index].name
                            textFormat: Text.PlainText
                            color: "#C0C0C0"
                            font: Fonts.font(Fonts.BodySmall)
                        }
                    }
                }
            }
        }
    }
}
