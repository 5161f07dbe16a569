import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "Sidebar"
    width: 300
    height: 740
    visible: true
    when: windowShown

    Component {
        id: sidebarComponent
        Sidebar {
            width: 240
            height: 740
            model: SidebarModel {}
            property var chosen: []
            select: function(kind, id) { chosen.push(kind + ":" + id) }
        }
    }
    Component {
        id: foreignSource
        Item {
            width: 10
            height: 10
            Drag.keys: ["text/plain"]
            Drag.dragType: Drag.Internal
        }
    }

    Component {
        id: playlistSource
        Item {
            id: internalSource
            width: 10
            height: 10
            property var dragKeys: []
            Drag.keys: dragKeys
            Drag.source: internalSource
        }
    }

    function playlistRow(sidebar, id) { return findChild(sidebar, "playlist-" + id) }

    function makeSidebar() {
        const sidebar = createTemporaryObject(sidebarComponent, testCase)
        sidebar.model.setPlaylistNames([{ id: "A", name: "<b>x</b><img src=\"x.png\">" },
                                        { id: "B", name: "Bee" }, { id: "C", name: "Sea" }])
        return sidebar
    }

    function test_namesShowLiterally() {
        const sidebar = makeSidebar()
        const row = playlistRow(sidebar, "A")
        const title = findChild(row, "sidebarTitle")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "<b>x</b><img src=\"x.png\">")
    }

    function test_aLongNameKeepsItsRowToOneLine_data() {
        return [
            { tag: "words", name: "Road Trip ".repeat(500) },
            { tag: "one word", name: "x".repeat(5000) }
        ]
    }

    function test_aLongNameKeepsItsRowToOneLine(data) {
        const sidebar = createTemporaryObject(sidebarComponent, testCase)
        sidebar.model.setPlaylistNames([{ id: "L", name: data.name }, { id: "B", name: "Bee" }])
        const longRow = playlistRow(sidebar, "L")
        const shortRow = playlistRow(sidebar, "B")
        verify(longRow !== null && shortRow !== null)
        const title = findChild(longRow, "sidebarTitle")
        tryVerify(() => title.width > 0 && shortRow.height > 0, 20000)
        compare(title.lineCount, 1)
        verify(title.truncated)
        compare(longRow.height, shortRow.height)
        // The next row starts right below it, not a dozen lines further down.
        compare(shortRow.y, longRow.y + longRow.height)
    }

    function test_createRenameAndEscape() {
        const sidebar = makeSidebar()
        const editor = sidebar.model.editor
        mouseClick(findChild(findChild(sidebar, "playlistsHeader"), "sectionPlus"))
        compare(editor.creating, true)
        // The field takes the focus once it exists; Escape goes to it then.
        const newField = findChild(sidebar, "newPlaylistField")
        tryVerify(() => newField.field.activeFocus, 20000)
        keyClick(Qt.Key_Escape)
        tryCompare(editor, "creating", false, 20000)

        editor.beginRename("B", "Bee")
        tryVerify(() => playlistRow(sidebar, "B").renaming, 20000)
        tryVerify(() => {
            const focused = sidebar.Window.activeFocusItem
            return focused !== null && focused.text === "Bee"
        }, 20000)
        keyClick(Qt.Key_Escape)
        tryCompare(editor, "renamingId", "", 20000)
    }

    function test_droppingCOntoAWritesCAB() {
        const sidebar = makeSidebar()
        const drag = sidebar.model.drag
        // What the row's drag handler does when the drag starts.
        drag.startDrag(SidebarDragState.Playlists, "C")
        const source = createTemporaryObject(playlistSource, testCase,
                                             { dragKeys: [drag.keyOf(SidebarDragState.Playlists)] })
        const at = playlistRow(sidebar, "A").mapToItem(testCase, 20, 5)
        source.x = at.x
        source.y = at.y
        source.Drag.active = true
        compare(drag.dropPlaylistIndex, 0)
        verify(findChild(playlistRow(sidebar, "A"), "dropMark").visible)
        source.Drag.drop()
        compare(sidebar.model.playlistIds, ["C", "A", "B"])
        compare(drag.dragPlaylistId, "")
        compare(drag.dropPlaylistIndex, -1)
    }

    function test_aForeignDragIsRefused() {
        const sidebar = makeSidebar()
        const source = createTemporaryObject(foreignSource, testCase)
        const row = playlistRow(sidebar, "A")
        const at = row.mapToItem(testCase, 10, 10)
        source.x = at.x
        source.y = at.y
        source.Drag.active = true
        compare(source.Drag.target, null)
        compare(sidebar.model.drag.dropPlaylistIndex, -1)
        source.Drag.drop()
        source.Drag.active = false
        compare(sidebar.model.playlistIds, ["A", "B", "C"])
    }

    // Drags with the mouse as a person does: press on a row, move in small steps, release on
    // the target. `from` and `to` are items; the pointer lands at their vertical middles, or
    // `toY` down the target.
    function mouseDrag(sidebar, from, to, toY) {
        const start = from.mapToItem(sidebar, 40, from.height / 2)
        const end = to.mapToItem(sidebar, 40, toY === undefined ? to.height / 2 : toY)
        mousePress(sidebar, start.x, start.y, Qt.LeftButton)
        const steps = 12
        for (let i = 1; i <= steps; ++i)
            mouseMove(sidebar, start.x, start.y + (end.y - start.y) * i / steps, 10, Qt.LeftButton)
        mouseRelease(sidebar, end.x, end.y, Qt.LeftButton)
    }

    function test_aMouseDragReordersPlaylistsEvenWhenTheListScrolls_data() {
        return [{ tag: "few", count: 3 }, { tag: "more than the list shows", count: 40 }]
    }

    function test_aMouseDragReordersPlaylistsEvenWhenTheListScrolls(data) {
        const sidebar = createTemporaryObject(sidebarComponent, testCase)
        const playlists = []
        for (let i = 0; i < data.count; ++i)
            playlists.push({ id: "P" + i, name: "List " + i })
        sidebar.model.setPlaylistNames(playlists)
        const list = findChild(sidebar, "playlistList")
        compare(list.contentHeight > list.height, data.count > 3)
        const ids = Array.from(sidebar.model.playlistIds)
        // The first onto the third's upper half: it lands between the second and the third.
        const third = playlistRow(sidebar, ids[2])
        mouseDrag(sidebar, playlistRow(sidebar, ids[0]), third, third.height / 4)
        const expected = ids.slice()
        expected.splice(0, 2, ids[1], ids[0])
        compare(sidebar.model.playlistIds, expected)
        compare(list.contentY, 0)
        compare(sidebar.model.drag.dragPlaylistId, "")
    }

    function test_aMouseDragReordersDevicesAndNotAcrossSections() {
        const sidebar = makeSidebar()
        sidebar.model.setDeviceNames([{ id: "D1", name: "Kim's phone" }, { id: "D2", name: "Lee's phone" },
                                      { id: "D3", name: "Tablet" }])
        const devices = Array.from(sidebar.model.deviceIds)
        const playlists = Array.from(sidebar.model.playlistIds)
        compare(devices.length, 3)
        // The column places the new rows when it lays out next.
        tryVerify(() => findChild(sidebar, "device-" + devices[2]).y > findChild(sidebar, "device-" + devices[0]).y)
        // The first device onto the last one's upper half: it goes in before it; the first one
        // then onto the last one's lower half: it goes after it, last.
        const row = (id) => findChild(sidebar, "device-" + id)
        mouseDrag(sidebar, row(devices[0]), row(devices[2]), row(devices[2]).height / 4)
        compare(sidebar.model.deviceIds, [devices[1], devices[0], devices[2]])
        tryVerify(() => row(devices[2]).y > row(devices[0]).y)
        mouseDrag(sidebar, row(devices[1]), row(devices[2]), row(devices[2]).height * 3 / 4)
        compare(sidebar.model.deviceIds, [devices[0], devices[2], devices[1]])
        // A device dropped among the playlists changes neither list.
        tryVerify(() => row(devices[1]).y > row(devices[2]).y)
        mouseDrag(sidebar, row(devices[1]), playlistRow(sidebar, playlists[1]))
        compare(sidebar.model.deviceIds, [devices[0], devices[2], devices[1]])
        compare(sidebar.model.playlistIds, playlists)
        compare(sidebar.model.drag.dragDeviceId, "")
    }

    // The gear breathes while an update waits, and not while the settings row is selected.
    function test_theGearBreathesWhileAnUpdateIsAvailable() {
        const sidebar = makeSidebar()
        const gear = findChild(findChild(sidebar, "sidebar-settings"), "gearPulse")
        compare(gear.active, false)
        sidebar.updateAvailable = true
        compare(gear.active, true)
        sidebar.selectionKind = Destination.Settings
        compare(gear.active, false)
        sidebar.selectionKind = -1
        compare(gear.active, true)
        sidebar.updateAvailable = false
        compare(gear.active, false)
    }
}
