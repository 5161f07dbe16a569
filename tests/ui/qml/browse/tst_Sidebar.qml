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

    function test_createRenameAndEscape() {
        const sidebar = makeSidebar()
        const editor = sidebar.model.editor
        mouseClick(findChild(findChild(sidebar, "playlistsHeader"), "sectionPlus"))
        compare(editor.creating, true)
        wait(100) // the field takes the focus once it exists
        keyClick(Qt.Key_Escape)
        tryCompare(editor, "creating", false, 20000)

        editor.beginRename("B", "Bee")
        tryVerify(() => playlistRow(sidebar, "B").renaming, 20000)
        wait(100)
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
}
