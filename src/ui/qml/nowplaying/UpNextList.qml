import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// What plays after the current track: numbered rows that take no clicks. A short list sits
// still; a long one scrolls with the overlay bar.
ListView {
    id: root

    property Player player

    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds
    model: UpNextModel {
        player: root.player
    }
    ScrollBar.vertical: OverlayScrollBar {}

    delegate: Item {
        id: row

        required property int number
        required property string title
        required property string artistName
        required property string artPath

        width: ListView.view.width
        height: 40

        Text {
            id: numberText
            x: 0
            width: 20
            anchors.verticalCenter: parent.verticalCenter
            text: row.number
            textFormat: Text.PlainText
            font: Fonts.named("OxaniumRoman-Light", 12)
            color: Theme.textSecondary
        }
        Artwork {
            id: art
            x: 28
            anchors.verticalCenter: parent.verticalCenter
            path: row.artPath
            size: 32
        }
        Column {
            x: 68
            width: row.width - x
            anchors.verticalCenter: parent.verticalCenter
            NameText {
                objectName: "upNextTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                face: Fonts.named("OxaniumRoman-Light", 12)
                color: Theme.textPrimary
            }
            NameText {
                width: parent.width
                text: row.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                face: Fonts.named("OxaniumRoman-Regular", 12)
                color: Theme.textSecondary
            }
        }
    }
}
