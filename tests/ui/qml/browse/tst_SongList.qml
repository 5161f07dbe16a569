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
            // Room on the left for what a row draws past its leading edge.
            property real leftInset: 0
            width: 900
            height: 600
            SongListModel {
                id: songs
                sortable: false
            }
            SongListView {
                id: songList
                anchors.fill: parent
                anchors.leftMargin: leftInset
                model: songs
                title: "Songs"
            }
        }
    }
    Component {
        id: songsScreenComponent
        SongsScreen {
            width: 900
            height: 600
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
        // The moves reach the targets in turn, a row's halves offering the places before and
        // after it: the place is read once the last move has arrived.
        let settled = -1
        tryVerify(() => {
            const now = holder.model.dropIndex
            const still = now === settled
            settled = now
            wait(100)
            return still
        }, 20000)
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
    // A selected row shows the kit's glowing light just outside its leading edge, where the
    // list lets it bleed past its own side, and no tint over the row.
    function test_aSelectedRowShowsTheLightOutsideItsLeadingEdge() {
        const holder = createTemporaryObject(listComponent, testCase, { leftInset: 24 })
        const tracks = []
        for (let i = 0; i < 4; ++i)
            tracks.push({ id: "s" + i, title: "Song " + i, artist: "Artist", album: "Album",
                          durationMs: 60000 })
        holder.model.setTrackMaps(tracks)
        tryVerify(() => holder.model.count === 4, 20000)
        mouseClick(rowBody(holder, 1), 300, 24)
        compare(selectedRows(holder), [1])
        mouseMove(testCase, 890, 590) // off the rows: no hover light
        const selected = rowBody(holder, 1)
        const other = rowBody(holder, 2)
        tryVerify(() => findChild(selected, "selectionLight").opacity === 1, 20000)
        compare(findChild(other, "selectionLight").opacity, 0)
        compare(findChild(selected, "hoverTint").color.a, 0)

        // The grab lays the page out first; positions are read after it.
        const image = grabImage(testCase)
        const bar = findChild(selected, "lightBar")
        const onBar = bar.mapToItem(testCase, 1, bar.height / 2)
        verify(onBar.x < holder.view.mapToItem(testCase, 0, 0).x,
               "the light lies past the list's edge")
        const sameOnOther = findChild(other, "lightBar").mapToItem(testCase, 1, bar.height / 2)
        const lit = image.pixel(Math.round(onBar.x), Math.round(onBar.y))
        const unlit = image.pixel(Math.round(sameOnOther.x), Math.round(sameOnOther.y))
        verify(Math.abs(lit.r - Env.accentColor.r) < 0.15
               && Math.abs(lit.g - Env.accentColor.g) < 0.15
               && Math.abs(lit.b - Env.accentColor.b) < 0.15, "the light is " + lit)
        verify(!Qt.colorEqual(lit, unlit), "an unselected row is lit too")
        // Inside the row, away from its texts, the selected row looks as an unselected one.
        const inside = selected.mapToItem(testCase, selected.width - 80, 3)
        const insideOther = other.mapToItem(testCase, other.width - 80, 3)
        verify(Qt.colorEqual(image.pixel(Math.round(inside.x), Math.round(inside.y)),
                             image.pixel(Math.round(insideOther.x), Math.round(insideOther.y))),
               "the selected row is tinted")
    }

    // The Songs screen's search opens over the rest of the controls row: from the title's
    // gap and least spacer to the row's end, the count and "Shuffle All" hidden meanwhile.
    function test_theSongsSearchTakesTheRestOfTheControlsRow() {
        const screen = createTemporaryObject(songsScreenComponent, testCase)
        const bar = findChild(screen, "songsSearch")
        const title = findChild(screen, "listTitle")
        verify(title.width > 0)
        waitForRendering(screen) // the controls row has placed the button
        mouseClick(findChild(bar, "searchButton"))
        tryCompare(bar, "expanded", true)
        const rowEnd = screen.width - 24 // the list's margin
        tryVerify(() => Math.abs(bar.mapToItem(screen, bar.width, 0).x - rowEnd) < 0.5
                        && Math.abs(bar.mapToItem(screen, 0, 0).x
                                    - (title.mapToItem(screen, title.width, 0).x + 32)) < 0.5,
                  20000, "the bar spans " + bar.mapToItem(screen, 0, 0).x + " to "
                         + bar.mapToItem(screen, bar.width, 0).x)
        verify(bar.width > 600, "the bar is " + bar.width + " wide")
        verify(!findChild(screen, "countText").visible)
        verify(!findChild(screen, "shuffleAll").visible)
    }
}
