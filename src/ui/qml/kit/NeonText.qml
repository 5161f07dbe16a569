import QtQuick
import Vorrata

// A line of glowing text in the accent (or a given colour). With `role` set it is the text
// role's face, glow radius and diacritics rule, at glow alpha 0.4.
NeonGlow {
    id: root

    property string text
    property int role: -1
    property font font: role >= 0 ? Fonts.font(role) : Qt.application.font
    // Unset (undefined) draws in the accent and follows it.
    property var textColor
    property real glowRadius: role >= 0 ? NeonStyle.glowRadius(role) : 8
    property real glowAlpha: 0.4
    property bool stripsDiacritics: role === Fonts.TitleLarge || role === Fonts.TitleMedium
    property alias elide: label.elide
    readonly property color resolvedColor: textColor !== undefined ? textColor : Env.accentColor
    readonly property string shownText: NeonStyle.displayText(text, stripsDiacritics)

    color: resolvedColor
    contentKey: [shownText, font.family, font.pixelSize, font.pointSize, font.weight, label.elide]
    radius: glowRadius
    alpha: glowAlpha

    NameText {
        id: label
        width: root.width > 0 ? root.width : implicitWidth
        text: root.shownText
        textFormat: Text.PlainText
        face: root.font
        color: root.resolvedColor
        maximumLineCount: 1
    }
}
