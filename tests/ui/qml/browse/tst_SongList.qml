import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "SongList"
    width: 900
    height: 600
    visible: true
    when: windowShown

    Component {
        id: listComponent
        Item {
            property alias model: songs
            property alias view: songList
            width: 900
            height: 600
            SongListModel {
                id: songs
                sortable: false
            }
            SongListView {
                id: songList
                anchors.fill: parent
                model: songs
                title: "Songs"
            }
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }
    // Text dragged in from elsewhere, as another program would.
    Component {
        id: foreignDrag
        Rectangle {
            width: 20
            height: 20
            Drag.mimeData: ({ "text/plain": "s2" })
            Drag.keys: ["text/plain"]
            Drag.hotSpot.x: 10
            Drag.hotSpot.y: 10
        }
    }

    function makeList(reorderable) {
        const holder = createTemporaryObject(listComponent, testCase)
        holder.model.reorderable = reorderable
        const tracks = []
        for (let i = 0; i < 6; ++i)
            tracks.push({ id: "s" + i, title: "Song " + i, artist: "Artist", album: "Album",
                          durationMs: 60000 + i * 1000 })
        holder.model.setTrackMaps(tracks)
        tryVerify(() => holder.model.count === 6, 20000)
        return holder
    }

    function rowBody(holder, row) {
        const list = holder.view.listView
        list.forceLayout()
        const delegate = list.itemAtIndex(row)
        verify(delegate !== null)
        return findChild(delegate, "rowBody")
    }

    function selectedRows(holder) {
        const rows = []
        for (let i = 0; i < holder.model.count; ++i)
            if (holder.model.data(holder.model.index(i, 0), SongListModel.SelectedRole))
                rows.push(i)
        return rows
    }

    // Synthetic clicks offscreen carry neither the held modifiers nor a second tap, so the
    // Ctrl, Shift and double kinds are checked on the controller; here a click reaches it.
    function test_aClickSelectsTheRow() {
        const holder = makeList(false)
        mouseClick(rowBody(holder, 1), 300, 24)
        compare(selectedRows(holder), [1])
        mouseClick(rowBody(holder, 3), 300, 24)
        compare(selectedRows(holder), [3])
    }

    function test_aDragOpensTheGapAndReportsTheOrder() {
        const holder = makeList(true)
        const reordered = createTemporaryObject(spyComponent, testCase,
                                                { target: holder.model, signalName: "reordered" })
        const body = rowBody(holder, 1)
        // Moves are given in the holder's frame: the dragged body itself moves with the pointer.
        const start = body.mapToItem(holder, 300, 24)
        mousePress(holder, start.x, start.y)
        for (let step = 1; step <= 12; ++step)
            mouseMove(holder, start.x, start.y + step * 12, -1, Qt.LeftButton)
        tryVerify(() => holder.model.dragId === "s1", 20000)
        tryVerify(() => holder.model.dropIndex > 1, 20000)
        const dropIndex = holder.model.dropIndex
        const target = holder.view.listView.itemAtIndex(dropIndex)
        tryVerify(() => target.height === 96, 20000)
        mouseRelease(holder, start.x, start.y + 12 * 12)
        tryVerify(() => reordered.count === 1, 20000)
        const expected = ["s0", "s2", "s3", "s4", "s5"]
        expected.splice(dropIndex - 1, 0, "s1")
        compare(reordered.signalArguments[0][0], expected)
        compare(holder.model.dragId, "")
        compare(holder.model.dropIndex, -1)
    }

    function test_aForeignDropIsRefused() {
        const holder = makeList(true)
        const reordered = createTemporaryObject(spyComponent, testCase,
                                                { target: holder.model, signalName: "reordered" })
        const row = holder.view.listView.itemAtIndex(3)
        const drag = createTemporaryObject(foreignDrag, testCase)
        const at = row.mapToItem(testCase, 100, 24)
        drag.x = at.x - 10
        drag.y = at.y - 10 - 40
        drag.Drag.active = true
        drag.y += 40
        wait(20)
        compare(holder.model.dropIndex, -1)
        drag.Drag.drop()
        drag.Drag.active = false
        wait(20)
        compare(reordered.count, 0)
        compare(row.height, 48)
    }
}
