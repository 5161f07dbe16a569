import QtQuick
import Vorrata

// One line of a name (a title, an artist, an album) as tall as a line of its font's own letters,
// whatever its characters: the faces that draw other scripts, emoji and stacked marks ask for
// a taller line than their ink needs, and would push the line down and apart from its
// neighbours. Only where their ink reaches past the font's line does the box grow, by whole
// pixels, so a line set under another never draws into it, and ideographs and syllables, which
// fill their em square, keep the air the font's own letters keep (Fonts.fit). Words another
// face draws have that face's word space (Fonts.forText). Arabic and the other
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
    topPadding: Fonts.topPadding(text, font)
    bottomPadding: Fonts.bottomPadding(text, font)
}
