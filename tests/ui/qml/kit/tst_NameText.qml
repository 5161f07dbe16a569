import QtQuick
import QtTest
import Vorrata

// A name line keeps the baseline and height of a plain Latin line in its font, whatever
// scripts, emoji or stacked marks it holds, so rows of names line up.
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

    function test_baselineStaysWithTheFont_data() {
        const names = [
            "東京オーケストラ 夜明けの街",
            "김민지 서울의 밤",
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

    function test_baselineStaysWithTheFont(data) {
        const reference = make(nameLine, "Plain Line", data.role)
        const line = make(nameLine, data.name, data.role)
        fuzzyCompare(line.baselineOffset, reference.baselineOffset, 0.5)
        fuzzyCompare(line.implicitHeight, reference.implicitHeight, 0.5)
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
