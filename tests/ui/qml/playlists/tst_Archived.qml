import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "Archived"
    width: 900
    height: 600
    visible: true
    when: windowShown

    Component {
        id: screenComponent
        ArchivedPlaylistsScreen {
            width: 900
            height: 600
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        screen.model.showPlaylists([
            { id: "p1", name: "Road", trackCount: 3, archivedAt: 1767614400000,
              titleStyle: {}, trackArtPaths: [] },
            { id: "p2", name: "", trackCount: 1, titleStyle: {}, trackArtPaths: [] }])
        return screen
    }

    function test_theAlertsTwoButtons() {
        const screen = makeScreen()
        const edits = createTemporaryObject(spyComponent, testCase,
                                            { target: screen.model, signalName: "editStarted" })
        const alert = findChild(screen, "deleteForeverAlert")

        screen.model.askDeleteForever("p2")
        tryVerify(() => alert.opened, 20000)
        compare(screen.model.alertMessage,
                "\u201C\u201D will be gone from every device. The songs stay in your library.")
        mouseClick(findChild(alert.footer, "cancelDeleteForever"))
        tryVerify(() => !alert.visible, 20000)
        compare(screen.model.pendingId, "")
        compare(edits.count, 0)

        screen.model.askDeleteForever("p1")
        tryVerify(() => alert.opened, 20000)
        mouseClick(findChild(alert.footer, "confirmDeleteForever"))
        tryVerify(() => !alert.visible, 20000)
        compare(edits.count, 1)
        compare(edits.signalArguments[0][0], "deletePlaylistForever")
        compare(edits.signalArguments[0][1], "p1")
    }

    function test_emptyArchiveShowsTheEmptyState() {
        const screen = createTemporaryObject(screenComponent, testCase)
        verify(screen.model.empty)
        verify(!findChild(screen, "archivedRows").visible)
    }

    // Each row's cover is drawn from the whole playlist value the model hands it.
    function test_coversFollowThePlaylistTheyAreGiven() {
        const screen = createTemporaryObject(screenComponent, testCase)
        screen.model.showPlaylists([
            { id: "c", name: "Custom", trackCount: 1, coverBgPath: "/nowhere/bg.png",
              titleStyle: {}, trackArtPaths: [] },
            { id: "s", name: "Stored", trackCount: 1, coverPath: "/nowhere/cover.jpg",
              titleStyle: {}, trackArtPaths: [] },
            { id: "p", name: "Pile", trackCount: 2, titleStyle: {},
              trackArtPaths: ["/nowhere/a.jpg", "/nowhere/b.jpg"] },
            { id: "n", name: "None", trackCount: 0, titleStyle: {}, trackArtPaths: [] }])
        const rows = findChild(screen, "archivedRows")
        tryVerify(() => rows.count === 4, 20000)
        const expected = [PlaylistCoverImage.Custom, PlaylistCoverImage.Stored,
                          PlaylistCoverImage.Pile, PlaylistCoverImage.Placeholder]
        for (let i = 0; i < expected.length; ++i) {
            rows.positionViewAtIndex(i, ListView.Contain)
            const row = rows.itemAtIndex(i)
            verify(row !== null, "row " + i)
            const cover = findChild(row, "rendered")
            verify(cover !== null, "cover " + i)
            compare(cover.kind, expected[i], "row " + i)
            compare(cover.playlist.id, ["c", "s", "p", "n"][i])
        }
    }
}
