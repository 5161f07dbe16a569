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
