import QtQuick
import Vorrata

// One line of a name (a title, an artist, an album) whose baseline and height stay where its
// font puts them, whatever its characters: the faces that draw other scripts, emoji and stacked
// marks reach higher and lower than the font's own, and would push the line down and apart
// from its neighbours. What reaches past is drawn outside the box. Arabic and the other
// joining scripts are drawn joined, whatever spacing or weight the line's font has. A name in
// a right-to-left script starts at the column's leading edge, as every other name does, not at
// the far side the text's own direction would put it.
Text {
    /** The font the line is set in; a joining script gets it fitted (Fonts.forText). */
    property font face

    font: Fonts.forText(face, text)
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    maximumLineCount: 1
    topPadding: -Fonts.ascentOverflow(text, font)
    bottomPadding: -Fonts.descentOverflow(text, font)
}
