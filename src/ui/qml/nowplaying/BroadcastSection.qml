import QtQuick
import Vorrata

// The now-playing panel's "Broadcast" section around the card of another device's session.
Column {
    id: root

    property QtObject card
    property bool showsDivider: false

    spacing: 0

    Item {
        width: 1
        height: 8
        visible: root.showsDivider
    }
    Rectangle {
        width: root.width
        height: 1
        color: Theme.divider
        visible: root.showsDivider
    }
    Item { width: 1; height: 6 }
    Text {
        objectName: "broadcastTitle"
        text: "Broadcast"
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelLarge)
        color: Theme.textSecondary
    }
    Item { width: 1; height: 6 }
    BroadcastCard {
        objectName: "broadcastCard"
        width: root.width
        card: root.card
    }
}
