import QtQuick
import Vorrata

// A symbol by the design's name ("play.fill") in the symbol font; an unmapped name draws
// nothing.
Text {
    property string name
    property real size: 16

    text: Icons.glyph(name)
    textFormat: Text.PlainText
    font.family: Fonts.iconFamily
    font.pixelSize: size
    color: Theme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
