import QtQuick
import QtTest
import Vorrata

// A name line keeps the baseline and height of a plain Latin line in its font when its font
// draws it alone, and grows only by whole pixels, where other faces' ink reaches past, when it
// holds other scripts, emoji or stacked marks, so a line under it never meets its ink.
TestCase {
    id: testCase
    name: "NameText"
    width: 600
    height: 200
    visible: true
    when: windowShown

    Component {
        id: nameLine
        NameText {}
    }
    Component {
        id: plainLine
        Text { textFormat: Text.PlainText }
    }

    function make(component, text, role) {
        const line = createTemporaryObject(component, testCase,
                                           { text: text, font: Fonts.font(role) })
        verify(line !== null)
        return line
    }

    function test_aLineGrowsOnlyByWholePixels_data() {
        const names = [
            "東京オーケストラ 夜明けの街",
            "김민지 서울의 밤",
            "Νίκος Παπαδόπουλος",
            "Мария Иванова",
            "فيروز حداد",
            "Night Moods ❤️ ☀️",
            "👨‍👩‍👧 Family 🏳️‍🌈",
            "Z̤͔ͧ̑̓ä͖̭̈̇lͮ̒ͫǧ̗͚̚o̙̔ͮ̇͐̇",
            "Ḁ̶̧̛̗̲ͅ Stack",
        ]
        const rows = []
        for (const role of [Fonts.TitleMedium, Fonts.BodyLarge, Fonts.BodyMedium,
                            Fonts.BodySmall, Fonts.LabelMedium]) {
            for (const name of names)
                rows.push({ tag: role + " " + name, role: role, name: name })
        }
        return rows
    }

    function test_aLineGrowsOnlyByWholePixels(data) {
        const reference = make(nameLine, "Plain Line", data.role)
        const line = make(nameLine, data.name, data.role)
        const grown = line.implicitHeight - reference.implicitHeight
        const lowered = line.baselineOffset - reference.baselineOffset
        verify(grown >= 0, grown)
        verify(lowered >= 0 && lowered <= grown, lowered)
        fuzzyCompare(grown, Math.round(grown), 0.01)
        fuzzyCompare(lowered, Math.round(lowered), 0.01)
    }

    function test_aLatinLineKeepsTheFontsLine_data() {
        const rows = []
        for (const role of [Fonts.BodyLarge, Fonts.BodyMedium, Fonts.BodySmall,
                            Fonts.LabelMedium]) {
            for (const name of ["Jumping gypsy quay", "Zoë & the Naïves Ñandú", "Déjà Vu"])
                rows.push({ tag: role + " " + name, role: role, name: name })
        }
        return rows
    }

    function test_aLatinLineKeepsTheFontsLine(data) {
        const reference = make(nameLine, "Plain Line", data.role)
        const line = make(nameLine, data.name, data.role)
        compare(line.baselineOffset, reference.baselineOffset)
        compare(line.implicitHeight, reference.implicitHeight)
        compare(line.topPadding, 0)
        compare(line.bottomPadding, 0)
    }

    // The fixture shows the fault it guards against: without the padding, these lines are
    // taller than a Latin one and their baseline sits lower.
    function test_aPlainTextWouldDrift() {
        const reference = make(plainLine, "Plain Line", Fonts.BodyMedium)
        let drifted = 0
        for (const name of ["👨‍👩‍👧 Family 🏳️‍🌈", "Z̤͔ͧ̑̓ä͖̭̈̇lͮ̒ͫǧ̗͚̚o̙̔ͮ̇͐̇", "東京オーケストラ"]) {
            const line = make(plainLine, name, Fonts.BodyMedium)
            if (line.baselineOffset > reference.baselineOffset + 0.5)
                ++drifted
        }
        compare(drifted, 3)
    }
}
