import QtQuick
import Vorrata

// A catalogue choice's picture: square, or in a circle for an artist.
Item {
    id: artwork

    property string url
    property bool round: false

    RemoteThumbnail {
        anchors.fill: parent
        side: artwork.width
        url: artwork.url
        // Where no shader masks it, the thumbnail cuts its own circle.
        round: artwork.round && NeonStyle.halosFromPictures(GraphicsInfo.api)
        layer.enabled: artwork.round && NeonStyle.drawsEffects(GraphicsInfo.api)
                       && roundMask.item !== null
        layer.effect: roundMask.item ? roundMask.item.effect : null
    }
    Loader {
        id: roundMask
        active: artwork.round && !Env.effectsHeld && !NeonStyle.halosFromPictures(GraphicsInfo.api)
        source: "ChoiceArtworkMask.qml"
    }
}
