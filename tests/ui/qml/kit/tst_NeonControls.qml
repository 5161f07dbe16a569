import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "NeonControls"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: glowingText
        NeonText {
            text: "Café Ñandú"
            glowAlpha: 0.9
        }
    }
    Component {
        id: styledText
        NeonText {}
    }
    // A switch row and a checkbox row over a value their owner keeps, as a settings model
    // keeps it: a click only asks; `refuse` makes the owner keep the value it has.
    Component {
        id: switchRow
        Item {
            property bool stored: false
            property bool refuse: false
            property int asks: 0
            property alias row: row
            AccentSwitchToggle {
                id: row
                width: 300
                height: 30
                text: "Sync"
                checked: parent.stored
                onToggled: on => {
                    parent.asks += 1
                    if (!parent.refuse)
                        parent.stored = on
                }
            }
        }
    }
    Component {
        id: checkboxRow
        Item {
            property bool stored: false
            property bool refuse: false
            property int asks: 0
            property alias row: row
            AccentCheckboxToggle {
                id: row
                width: 300
                text: "Whole library"
                checked: parent.stored
                onToggled: on => {
                    parent.asks += 1
                    if (!parent.refuse)
                        parent.stored = on
                }
            }
        }
    }
    Component {
        id: slider
        NeonSlider {
            width: 200
            property var changes: []
            property int commits: 0
            onChange: fraction => changes.push(fraction)
            onCommit: commits += 1
        }
    }

    function cleanup() {
        Env.neonGlow = true
        Env.accent = Env.Magenta
    }

    // The halos are offscreen work: they exist only while the element glows and is shown, and
    // their coming and going never rebuilds what the element shows. The software renderer
    // draws them from a picture of the content, at the same strengths as the shader halos.
    function test_halos_exist_only_while_the_element_glows_and_is_shown() {
        const text = createTemporaryObject(glowingText, testCase)
        const content = findChild(text, "glowContent")
        verify(content)
        verify(text.pictured)
        const label = content.children[0]
        const cases = [
            { tag: "glow switch off", set: on => { Env.neonGlow = on } },
            { tag: "inactive", set: on => { text.active = on } },
            { tag: "hidden", set: on => { text.visible = on } },
        ]
        for (const row of cases) {
            const halo = findChild(text, "pictureHalo")
            verify(halo, row.tag)
            compare(halo.innerAlpha, 1, row.tag) // 0.9 + 0.3, clamped
            fuzzyCompare(halo.outerAlpha, 0.9, 0.01, row.tag)
            compare(halo.innerRadius, text.radius / 2, row.tag)
            row.set(false)
            tryVerify(() => findChild(text, "pictureHalo") === null, 5000, row.tag)
            verify(!text.halosDrawn, row.tag)
            compare(content.children.length, 1, row.tag)
            verify(content.children[0] === label, row.tag)
            row.set(true)
            verify(findChild(text, "pictureHalo"), row.tag)
            verify(content.children[0] === label, row.tag)
        }
    }

    Component {
        id: haloStage
        Rectangle {
            width: 360
            height: 80
            color: "black"
            property alias label: label
            NeonText {
                id: label
                x: 40
                y: 24
                width: 280
                text: "Glow"
                glowAlpha: 0.9
            }
        }
    }

    // The software renderer's halo lies around the text it was drawn from, and is drawn again
    // when the text changes: a longer title glows to its new end.
    function test_a_pictured_halo_lights_around_its_text_and_follows_a_new_text() {
        const stage = createTemporaryObject(haloStage, testCase)
        const label = stage.label
        const pictures = () => {
            const halo = findChild(label, "pictureHalo")
            return halo ? halo.pictures : 0
        }
        tryVerify(() => pictures() === 1, 5000, "the first picture")
        const y = Math.round(label.y + label.height / 2)
        // Magenta light on the black stage: red well above green.
        const lit = (image, x) => image.red(x, y) > 15 && image.red(x, y) > image.green(x, y) + 10
        const shown = findChild(label, "glowContent").children[0]
        const end = () => Math.round(label.x + shown.contentWidth)
        let image = grabImage(stage)
        verify(lit(image, label.x - 3), "left of the text")
        const oldEnd = end()
        verify(lit(image, oldEnd + 2), "right of the text")
        verify(!lit(image, oldEnd + 40), "far past its end")

        label.text = "Glow on and on and on and on"
        tryVerify(() => pictures() === 2, 5000, "a picture of the new text")
        image = grabImage(stage)
        verify(end() > oldEnd + 60)
        verify(lit(image, oldEnd + 40), "along the new text")
        verify(lit(image, end() + 2), "right of the new text")

        Env.neonGlow = false
        tryVerify(() => findChild(label, "pictureHalo") === null)
        image = grabImage(stage)
        verify(!lit(image, label.x - 3), "no halo once the glow is off")
    }

    function test_digital_titles_drop_diacritics_and_body_keeps_them() {
        const title = createTemporaryObject(styledText, testCase,
                                            { text: "Café Ñandú", role: Fonts.TitleLarge })
        compare(title.shownText, "Cafe Nandu")
        const body = createTemporaryObject(styledText, testCase,
                                           { text: "Café Ñandú", role: Fonts.BodyLarge })
        compare(body.shownText, "Café Ñandú")
        compare(title.radius, 7.2)
        compare(body.radius, 6.4)
    }

    function test_outside_text_is_shown_literally() {
        const text = createTemporaryObject(styledText, testCase, { text: "<b>x</b>" })
        compare(text.shownText, "<b>x</b>")
        let found = false
        for (let i = 0; i < text.children.length; ++i)
            for (let j = 0; j < text.children[i].children.length; ++j) {
                const child = text.children[i].children[j]
                if (child.textFormat !== undefined) {
                    compare(child.textFormat, Text.PlainText)
                    compare(child.text, "<b>x</b>")
                    found = true
                }
            }
        verify(found)
    }

    function test_explicit_colour_ignores_the_accent() {
        const text = createTemporaryObject(styledText, testCase,
                                           { text: "x", textColor: "#00ff00" })
        Env.accent = Env.Blue
        verify(Qt.colorEqual(text.resolvedColor, "#00ff00"))
        const accented = createTemporaryObject(styledText, testCase, { text: "x" })
        verify(Qt.colorEqual(accented.resolvedColor, Env.colorOf(Env.Blue)))
    }

    function test_a_click_on_the_blank_of_a_switch_row_flips_it() {
        const owner = createTemporaryObject(switchRow, testCase)
        const row = owner.row
        const control = findChild(row, "switch")
        const knob = findChild(control, "knob")
        compare(knob.x, 2)
        mouseClick(row, 150, 15) // between the label and the switch
        compare(row.checked, true)
        tryCompare(knob, "x", 18, 20000)
        mouseClick(row, 150, 15)
        compare(row.checked, false)
        tryCompare(knob, "x", 2, 20000)
        // The knob's shadow travels with it: black at 0.35, half a point below its middle.
        const shadow = findChild(control, "knobShadow")
        verify(shadow.visible)
        compare(shadow.x + shadow.width / 2, knob.x + knob.width / 2)
        compare(shadow.y + shadow.height / 2, knob.y + knob.height / 2 + 0.5)
        verify(Qt.colorEqual(shadow.color, Qt.rgba(0, 0, 0, 0.35)))
    }

    // A row that set its own value would go on showing it after the owner said no, and no
    // longer follow the owner's later changes.
    function test_toggle_rows_show_what_their_owner_holds_data() {
        return [
            { tag: "switch", component: switchRow, x: 150, y: 15 },
            { tag: "checkbox", component: checkboxRow, x: 8, y: 8 },
        ]
    }
    function test_toggle_rows_show_what_their_owner_holds(data) {
        const owner = createTemporaryObject(data.component, testCase, { refuse: true })
        mouseClick(owner.row, data.x, data.y)
        compare(owner.asks, 1)
        compare(owner.row.checked, false)
        owner.stored = true // changed by the owner itself
        compare(owner.row.checked, true)
        owner.refuse = false
        mouseClick(owner.row, data.x, data.y)
        compare(owner.asks, 2)
        compare(owner.row.checked, false)
    }

    function test_a_slider_click_reports_twice_then_commits_once() {
        const bar = createTemporaryObject(slider, testCase)
        mouseClick(bar, 50, 10)
        compare(bar.changes, [0.25, 0.25])
        compare(bar.commits, 1)
    }

    function test_slider_drags_past_the_ends_pin_0_and_1() {
        const bar = createTemporaryObject(slider, testCase)
        mousePress(bar, 100, 10)
        mouseMove(bar, 900, 10)
        compare(bar.changes[bar.changes.length - 1], 1)
        mouseMove(bar, -500, 10)
        compare(bar.changes[bar.changes.length - 1], 0)
        mouseRelease(bar, -500, 10)
        compare(bar.commits, 1)
    }

    // A bar laid out to no width while held (a collapsing panel) reports 0, never NaN.
    function test_a_slider_of_zero_width_reports_0() {
        const bar = createTemporaryObject(slider, testCase)
        mousePress(bar, 100, 10)
        bar.width = 0
        mouseMove(bar, 40, 10)
        mouseRelease(bar, 40, 10)
        compare(bar.changes, [0.5, 0, 0])
        compare(bar.commits, 1)
        compare(findChild(bar, "fill").width, 0)
    }

    function test_slider_fill_follows_the_shown_fraction() {
        const bar = createTemporaryObject(slider, testCase)
        const fill = findChild(bar, "fill")
        const glow = findChild(bar, "fillGlow")
        for (const [value, width] of [[-0.3, 0], [1.7, 200], [NaN, 0], [0.5, 100]]) {
            bar.value = value
            compare(fill.width, width, `value ${value}`)
            compare(Qt.rect(glow.x, glow.y, glow.width, glow.height),
                    Qt.rect(fill.x, fill.y, fill.width, fill.height), `glow at ${value}`)
            compare(glow.visible, Env.neonGlow && width > 0, `glow shown at ${value}`)
        }
    }
}
