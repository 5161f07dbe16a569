import QtQuick
import Qt5Compat.GraphicalEffects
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
        layer.enabled: artwork.round && NeonStyle.drawsEffects(GraphicsInfo.api)
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: artwork.width
                height: artwork.height
                radius: width / 2
            }
        }
    }
}
