import QtQuick
import Vorrata

// NeonGlow's two halos where the scene graph draws no shader effects: drawn from a picture of
// its content, beneath it, the inner one at half the radius and the outer one at the full radius.
PictureHalo {
    property NeonGlow glow
    property Item content

    objectName: "pictureHalo"
    source: content
    revision: glow.contentKey
    color: glow.color
    radius: glow.radius
    outerAlpha: glow.outerOpacity
    innerRadius: glow.radius * 0.5
    innerAlpha: glow.innerOpacity
}
