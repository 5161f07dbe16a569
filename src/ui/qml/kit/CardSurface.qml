import QtQuick
import Vorrata

// A card: a rounded fill and a 1-point border stroked inside the card's bounds, so a card of
// radius 0 is exactly its own size. Content declared inside is drawn between the two.
Rectangle {
    id: card

    property real cornerRadius: 12

    radius: cornerRadius
    color: Theme.cardFill

    Rectangle {
        z: 1
        anchors.fill: parent
        radius: card.cornerRadius
        color: "transparent"
        border.color: Theme.border
        border.width: 1
    }
}
