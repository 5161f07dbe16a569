import QtQuick
import QtCore
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "Artwork"
    width: 300
    height: 300
    visible: true
    when: windowShown

    property string coverPath

    Component {
        id: tile
        Artwork {
            size: 100
        }
    }
    Component {
        id: paint
        Rectangle {
            width: 120
            height: 80
            color: "#3050c0"
            Rectangle { width: 60; height: 80; color: "#e0a020" }
        }
    }

    function initTestCase() {
        // A real cover file, written into the test's private home.
        const source = createTemporaryObject(paint, testCase)
        waitForRendering(source)
        let saved = false
        const folder = StandardPaths.writableLocation(StandardPaths.HomeLocation).toString()
                           .replace("file://", "")
        coverPath = folder + "/cover.png"
        verify(source.grabToImage(result => saved = result.saveToFile(coverPath)))
        tryVerify(() => saved, 20000)
    }

    function test_no_path_starts_no_load_and_shows_the_placeholder() {
        const art = createTemporaryObject(tile, testCase, { path: "", hovered: true })
        verify(!art.pending)
        verify(!art.hasImage)
        verify(findChild(art, "placeholder").visible)
        verify(!art.crtOn) // hovering a placeholder changes nothing
    }

    function test_a_cached_cover_is_in_the_first_frame() {
        const first = createTemporaryObject(tile, testCase, { path: coverPath })
        tryVerify(() => first.hasImage, 20000)
        first.destroy()
        const second = createTemporaryObject(tile, testCase, { path: coverPath })
        verify(second.hasImage) // before any event ran
        verify(!findChild(second, "placeholder").visible)
    }

    function test_the_crt_look_strikes_and_goes_at_once_on_hover_out() {
        const art = createTemporaryObject(tile, testCase, { path: coverPath })
        tryVerify(() => art.hasImage, 20000)
        let seen = []
        art.crtOnChanged.connect(() => seen.push(art.crtOn))
        art.hovered = true
        tryVerify(() => seen.length === 5, 20000)
        compare(seen, [true, false, true, false, true])
        art.hovered = false
        verify(!art.crtOn)
        art.hovered = true
        art.hovered = false // out during the strike
        verify(!art.crtOn)
        wait(300)
        verify(!art.crtOn)
    }

    function test_a_reused_tile_shows_no_old_cover() {
        const art = createTemporaryObject(tile, testCase, { path: coverPath })
        tryVerify(() => art.hasImage, 20000)
        art.path = coverPath + ".missing.png"
        verify(!art.hasImage)
        tryVerify(() => !art.pending, 20000)
        verify(!art.hasImage)
    }

    function test_a_new_size_of_the_same_cover_keeps_the_picture_meanwhile() {
        const art = createTemporaryObject(tile, testCase, { path: coverPath })
        tryVerify(() => art.hasImage, 20000)
        art.size = 250 // another pixel size, another key
        verify(art.hasImage)
        tryVerify(() => !art.pending, 20000)
        verify(art.hasImage)
    }
}
