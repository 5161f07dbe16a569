import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "KitPieces"
    width: 500
    height: 400
    visible: true
    when: windowShown

    Component {
        id: glowButton
        GlowCircleButton { systemImage: "play.fill" }
    }
    Component {
        id: scrolledCell
        Flickable {
            width: 300
            height: 200
            contentHeight: 1000
            property alias button: menuButton
            CellMenuButton {
                id: menuButton
                x: 40
                y: 300
                entries: function() { return [{ title: "Play", action: function() {} }] }
            }
        }
    }
    Component {
        id: cell
        Item {
            width: 200
            height: 200
            property alias controls: controls
            CellHoverControls {
                id: controls
                leading: Rectangle { width: 30; height: 30 }
                trailing: Rectangle { width: 30; height: 30 }
            }
        }
    }
    Component {
        id: marquee
        MarqueeText { width: 200; text: "short" }
    }
    Component {
        id: emptyState
        EmptyStateView { width: 400; height: 300; title: "Nothing"; message: "Add music" }
    }
    Component {
        id: shelfPage
        Flickable {
            id: page
            width: 400
            height: 300
            contentHeight: 2000
            property alias shelf: shelf
            ListView {
                id: shelf
                width: 400
                height: 100
                orientation: ListView.Horizontal
                model: 20
                delegate: Rectangle { width: 100; height: 100; color: index % 2 ? "grey" : "white" }
                WheelScrollsSideways { flickable: shelf }
            }
        }
    }
    Component {
        id: tagField
        // The field's owner keeps the tags it is told of, as the details sheet's model does.
        TagChipField {
            width: 300
            onTagsEdited: list => tags = list
        }
    }
    Component {
        id: flow
        FlowLayoutItem {
            width: 100
            spacing: 6
            lineSpacing: 4
            Rectangle { width: 40; height: 20 }
            Repeater {
                model: 2
                Rectangle { width: 40; height: 10 + 20 * index }
            }
            Rectangle { width: 120; height: 10 }
        }
    }

    function cleanup() {
        Env.accent = Env.Magenta
        NeonContextMenu.model.close()
    }

    function test_the_glyph_contrasts_with_the_accent() {
        const button = createTemporaryObject(glowButton, testCase)
        Env.accent = Env.Yellow
        verify(Qt.colorEqual(button.glyphColor, "black"))
        Env.accent = Env.Blue
        verify(Qt.colorEqual(button.glyphColor, "white"))
        verify(!button.glowOn) // only while hovered
        mouseMove(button, 15, 15)
        tryVerify(() => button.glowOn, 20000)
    }

    function test_a_scrolled_cell_opens_its_menu_6_below_the_button() {
        const page = createTemporaryObject(scrolledCell, testCase)
        page.contentY = 250
        mouseClick(page.button, 15, 15)
        const model = NeonContextMenu.model
        verify(model.isPresented)
        const corner = page.button.mapToItem(null, 0, 30)
        compare(model.anchor.x, corner.x)
        compare(model.anchor.y, corner.y + 6)
    }

    function test_hover_controls_sit_12_in_from_the_bottom_corners() {
        const item = createTemporaryObject(cell, testCase)
        const leading = item.controls.leading
        const trailing = item.controls.trailing
        compare(leading.mapToItem(item, 0, leading.height), Qt.point(12, 188))
        compare(trailing.mapToItem(item, trailing.width, trailing.height), Qt.point(188, 188))
    }

    function test_a_fitting_marquee_shows_one_copy_and_a_same_relayout_keeps_the_loop() {
        const text = createTemporaryObject(marquee, testCase)
        const driver = findChild(text, "driver")
        verify(!text.scrolling)
        verify(!findChild(text, "secondCopy").visible)
        text.text = "a title far too long to fit into two hundred points of width"
        verify(text.scrolling)
        verify(findChild(text, "secondCopy").visible)
        const restarts = driver.restarts
        text.width = 200 // the same layout again
        text.text = "a title far too long to fit into two hundred points of width"
        compare(driver.restarts, restarts)
        text.width = 180
        compare(driver.restarts, restarts + 1)
    }

    function test_both_marquee_copies_take_a_colour_set_after_they_showed() {
        const text = createTemporaryObject(marquee, testCase,
                                           { text: "a title far too long to fit into two hundred points of width" })
        const first = findChild(text, "firstCopy")
        const second = findChild(text, "secondCopy")
        verify(second.visible)
        waitForRendering(text)
        // As a saved accent arrives after the window first drew.
        text.color = "#00ff00"
        compare(first.color, Qt.color("#00ff00"))
        compare(second.color, Qt.color("#00ff00"))
        compare(second.text, first.text)
        compare(second.font, first.font)
    }

    function test_a_marquee_rests_while_its_window_is_minimised_and_starts_over_when_shown() {
        const text = createTemporaryObject(marquee, testCase,
                                           { text: "a title far too long to fit into two hundred points of width" })
        const window = testCase.Window.window
        verify(text.looping)
        window.showMinimized()
        try {
            tryVerify(() => !text.looping, 5000, "a minimised window scrolls nothing")
            verify(!text.scrolling)
        } finally {
            window.showNormal()
        }
        tryVerify(() => text.looping, 5000, "shown again, the marquee scrolls")
        compare(findChild(text, "secondCopy").visible, true)
    }

    function test_a_held_marquee_rests_and_starts_over_when_let_go() {
        const text = createTemporaryObject(marquee, testCase,
                                           { text: "a title far too long to fit into two hundred points of width" })
        const strip = findChild(text, "strip")
        const driver = findChild(text, "driver")
        verify(text.looping)
        const restarts = driver.restarts
        text.held = true
        verify(!text.looping, "held, the marquee scrolls nothing")
        verify(!text.scrolling)
        compare(strip.x, 0)
        text.held = false
        verify(text.looping, "let go, the marquee scrolls")
        compare(driver.restarts, restarts + 2)
        compare(findChild(text, "secondCopy").visible, true)
    }

    function test_empty_state_buttons_need_both_title_and_action() {
        const noop = function() {}
        for (const [props, primary, secondary] of [
                 [{}, false, false],
                 [{ actionTitle: "Add" }, false, false],
                 [{ action: noop }, false, false],
                 [{ actionTitle: "Add", action: noop }, true, false],
                 [{ secondaryActionTitle: "Later", secondaryAction: noop }, false, true],
                 [{ actionTitle: "Add", action: noop, secondaryActionTitle: "Later",
                    secondaryAction: noop }, true, true]]) {
            const view = createTemporaryObject(emptyState, testCase, props)
            compare(findChild(view, "primary").visible, primary, JSON.stringify(Object.keys(props)))
            compare(findChild(view, "secondary").visible, secondary)
        }
    }

    function test_a_wheel_turns_the_shelf_sideways_until_its_end_then_scrolls_the_page() {
        const page = createTemporaryObject(shelfPage, testCase)
        const shelf = page.shelf
        mouseWheel(shelf, 50, 50, 0, -120)
        verify(shelf.contentX > 0)
        compare(page.contentY, 0)
        // At the end, and a wheel the rule refuses reaches the page.
        shelf.contentX = shelf.contentWidth - shelf.width
        mouseWheel(shelf, 50, 50, 0, -120)
        compare(shelf.contentX, shelf.contentWidth - shelf.width)
        tryVerify(() => page.contentY > 0, 20000)
    }

    function test_tag_keys_comma_return_and_backspace() {
        const field = createTemporaryObject(tagField, testCase)
        const input = findChild(field, "entry")
        input.forceActiveFocus()
        keyClick(Qt.Key_R)
        keyClick(Qt.Key_O)
        keyClick(Qt.Key_Comma)
        compare(field.tags, ["ro"])
        compare(field.entry, "")
        keyClick(Qt.Key_J)
        keyClick(Qt.Key_Return)
        compare(field.tags, ["ro", "j"])
        compare(input.text, "")
        keyClick(Qt.Key_Backspace)
        compare(field.tags, ["ro"])
        keyClick(Qt.Key_X)
        keyClick(Qt.Key_Backspace) // deletes the letter, not a tag
        compare(field.tags, ["ro"])
        compare(input.text, "")
    }

    function childrenOf(item) {
        const list = []
        for (let i = 0; i < item.children.length; ++i)
            list.push(item.children[i])
        return list
    }

    // The placed children in order; a Repeater is a zero-width child and is left out.
    function flowPlaces(item) {
        return childrenOf(item).filter(child => child.visible && child.width > 0)
                               .map(child => Qt.point(child.x, child.y))
    }

    function test_the_flow_item_wraps_like_words_and_follows_its_items() {
        const item = createTemporaryObject(flow, testCase)
        // A Repeater's delegates sit right after it among the children.
        const [first, repeater, second, third, wide] = childrenOf(item)
        compare(wide.width, 120)
        const cases = [
            {tag: "wraps at 100; a wider item gets its own line",
             change: () => {}, places: [[0, 0], [46, 0], [0, 24], [0, 58]], height: 68},
            {tag: "a hidden item leaves no gap", change: () => { first.visible = false },
             places: [[0, 0], [46, 0], [0, 34]], height: 44},
            {tag: "a grown item moves the line below it", change: () => { second.height = 50 },
             places: [[0, 0], [46, 0], [0, 54]], height: 64},
            {tag: "a wider bound takes more on a line", change: () => { item.width = 300 },
             places: [[0, 0], [46, 0], [92, 0]], height: 50},
        ]
        for (const row of cases) {
            row.change()
            tryVerify(() => item.implicitHeight === row.height, 20000, row.tag)
            compare(flowPlaces(item), row.places.map(p => Qt.point(p[0], p[1])), row.tag)
        }
        compare(item.implicitWidth, 40 + 6 + 40 + 6 + 120, "one line of the visible items")
    }

    function test_tag_chips_flow_into_lines_within_the_field() {
        const field = createTemporaryObject(tagField, testCase)
        const chips = findChild(field, "chips")
        field.tags = ["first tag", "second tag", "third tag", "fourth tag", "fifth tag",
                      "sixth tag", "seventh tag", "eighth tag"]
        tryVerify(() => chips.implicitHeight >= 2 * 16 + 6, 20000)
        const placed = childrenOf(chips).filter(child => child.width > 0
                                                 && child.modelData !== undefined)
        compare(placed.length, 8)
        for (let i = 1; i < placed.length; ++i) {
            const before = placed[i - 1]
            const next = before.x + before.width + 6
            if (next + placed[i].width <= 300) {
                compare(Qt.point(placed[i].x, placed[i].y), Qt.point(next, before.y), i)
            } else {
                compare(Qt.point(placed[i].x, placed[i].y),
                        Qt.point(0, before.y + before.height + 6), i)
            }
        }
        // The entry follows the last chip in the same flow, at least 90 wide.
        const box = findChild(field, "entryBox")
        const last = placed[7]
        verify(box.width >= 90)
        if (last.x + last.width + 6 + box.width <= 300)
            compare(Qt.point(box.x, box.y), Qt.point(last.x + last.width + 6, last.y))
        else
            compare(Qt.point(box.x, box.y), Qt.point(0, last.y + last.height + 6))
        compare(chips.implicitHeight, box.y + box.height)
        compare(field.implicitHeight, chips.implicitHeight)
    }

    // Typed into: every comma and the Return add a chip, and the field's caller hears each
    // change with the whole list, however many came before.
    function test_every_comma_and_return_adds_a_chip_the_caller_hears() {
        const field = createTemporaryObject(tagField, testCase)
        const chips = findChild(field, "chips")
        const input = findChild(field, "entry")
        const heard = []
        field.tagsChanged.connect(() => heard.push(Array.from(field.tags).join("|")))
        input.forceActiveFocus()
        verify(input.activeFocus)
        const shown = () => childrenOf(chips).filter(child => child.width > 0
                                                     && child.modelData !== undefined)
                                            .map(chip => chip.modelData).join("|")
        for (const step of [["one,", "one"], ["two,", "one|two"], ["three", "one|two"]]) {
            for (const key of step[0])
                keyClick(key)
            tryCompare(field, "entry", step[0].endsWith(",") ? "" : step[0], 20000, step[0])
            tryVerify(() => shown() === step[1], 20000, step[0] + ": " + shown())
        }
        keyClick(Qt.Key_Return)
        tryVerify(() => shown() === "one|two|three", 20000, shown())
        compare(heard, ["one", "one|two", "one|two|three"])
        compare(input.text, "")
    }
}
