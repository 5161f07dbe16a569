import QtQuick
import Vorrata

// The now-playing panel on the shot's own player and library.
Rectangle {
    color: "#07070A"
    width: 320
    height: 1000

    NowPlayingContent {
        anchors.fill: parent
        player: shotPlayer
        library: shotLibrary
        edits: shotEdits
        opensArtists: true
        opensAlbums: true
        // Another device's session from --offer, shown in the broadcast card.
        offers: shotOffers
        offerCard: Component {
            BroadcastSection {
                card: shotOfferCard
            }
        }
    }
}
