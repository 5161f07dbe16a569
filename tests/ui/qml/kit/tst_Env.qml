import QtQuick
import QtTest
import Vorrata

TestCase {
    name: "Env"

    Rectangle {
        id: swatch
        color: Env.accentColor
    }

    function cleanup() {
        Env.accent = Env.Magenta
        Env.neonGlow = true
    }

    function test_defaults_with_nothing_installed() {
        compare(Env.accent, Env.Magenta)
        verify(Env.neonGlow)
        compare(Env.accentColor, Qt.rgba(255 / 255, 27 / 255, 94 / 255, 1))
    }

    function test_accent_change_recolours_a_bound_item() {
        Env.accent = Env.Aqua
        compare(swatch.color, Qt.rgba(0, 240 / 255, 192 / 255, 1))
        compare(Env.accentDarkShade, Qt.rgba(0, 58 / 255, 46 / 255, 1))
    }

    Rectangle {
        id: edged
        color: Env.accentWash
        border.color: Env.accentEdge
    }

    // The edge and the wash are the accent and its dark shade at fixed alphas, exactly the
    // colours the views once spelled out channel by channel, so nothing drawn changes.
    function test_the_edge_and_the_wash_follow_the_accent() {
        for (const accent of Env.accents()) {
            Env.accent = accent
            const tone = Env.colorOf(accent)
            const shade = Env.darkShadeOf(accent)
            compare(edged.border.color, Qt.rgba(tone.r, tone.g, tone.b, 0.6), Env.labelOf(accent))
            compare(edged.color, Qt.rgba(shade.r, shade.g, shade.b, 0.3), Env.labelOf(accent))
        }
    }

    function test_a_role_at_an_alpha_is_the_colour_qt_rgba_makes() {
        const cases = [
            [Theme.searchFill, 0.96], [Theme.textPrimary, 0.45], [Theme.textSecondary, 0.7 * 0.45],
            [Theme.panelFill, 0], [Theme.hoverFill, 1], [Theme.lyricsPast, 0.55],
            [Env.accentColor, 0.18], [Env.accentDarkShade, 0.22], [Theme.danger, 0.6]
        ]
        for (const [role, alpha] of cases) {
            compare(Theme.withAlpha(role, alpha), Qt.rgba(role.r, role.g, role.b, alpha),
                    role + " at " + alpha)
        }
        compare(Theme.lyricsPast, Qt.rgba(125 / 255, 131 / 255, 140 / 255, 1))
        compare(Theme.lyricsAhead, Qt.rgba(93 / 255, 99 / 255, 108 / 255, 1))
    }

    SignalSpy {
        id: accentSpy
        target: Env
        signalName: "accentChanged"
    }

    function test_setting_the_same_accent_notifies_nobody() {
        accentSpy.clear()
        Env.accent = Env.Magenta
        compare(accentSpy.count, 0)
        Env.accent = Env.Red
        compare(accentSpy.count, 1)
    }
}
