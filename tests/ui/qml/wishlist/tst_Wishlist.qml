import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "Wishlist"
    width: 1000
    height: 640
    visible: true
    when: windowShown

    // Stands in for the window: keeps the screen that offers its search, as Find reaches it.
    QtObject {
        id: fakeWindow
        property var offered: null
        function offerSearch(view) { offered = view }
        function withdrawSearch(view) { if (offered === view) offered = null }
    }

    Component {
        id: screenComponent
        WishlistScreen {
            width: 1000
            height: 640
            navigator: fakeWindow
        }
    }

    function makeScreen(items) {
        const screen = createTemporaryObject(screenComponent, testCase)
        screen.model.showItems(items)
        return screen
    }

    function song(id, title, addedAt) {
        return { id: id, source: "vorrata", title: title, artist: "Someone", addedAt: addedAt }
    }

    function field(screen) {
        return findChild(screen, "searchBarField")
    }

    function statusTexts(screen) {
        const rows = findChild(screen, "wishlistRows")
        const texts = []
        for (let i = 0; i < rows.count; ++i) {
            const item = rows.itemAtIndex(i)
            if (item && item.item && item.item.objectName === "statusLine")
                texts.push(item.item.text)
        }
        return texts
    }

    function test_returnSubmitsTheTrimmedQuery() {
        const screen = makeScreen([song("a", "Alpha", 1)])
        fakeWindow.offered.activateSearch()
        tryVerify(() => field(screen).activeFocus, 20000)
        keyClick("z")
        keyClick(Qt.Key_Space)
        compare(screen.model.query, "z ")
        tryVerify(() => statusTexts(screen).length === 1, 20000)
        compare(statusTexts(screen)[0], "Press Return to search for \u201Cz\u201D and add it")
        keyClick(Qt.Key_Return)
        // No search service here: Return started a search that failed at once.
        tryVerify(() => screen.model.searchState === WishlistScreenModel.Failed, 20000)
        tryVerify(() => statusTexts(screen)[0]
                        === "Couldn't search. Check your connection and try again.", 20000)
    }

    function test_findOpensTheSearch() {
        const screen = makeScreen([])
        compare(fakeWindow.offered, screen)
        verify(!screen.model.searchExpanded)
        fakeWindow.offered.activateSearch()
        verify(screen.model.searchExpanded)
        tryVerify(() => field(screen).visible && field(screen).activeFocus, 20000)
    }

    function test_theSortButtonHidesWhileSearchingAndFlipsTheOrder() {
        const screen = makeScreen([song("a", "Old", 1), song("b", "New", 2)])
        const sort = findChild(screen, "sortButton")
        const rows = findChild(screen, "wishlistRows")
        tryVerify(() => rows.count === 2 && rows.itemAtIndex(0) !== null, 20000)
        compare(findChild(rows.itemAtIndex(0), "rowTitle").text, "New")
        verify(sort.visible)
        mouseClick(sort)
        compare(findChild(sort, "sortLabel").text, "Oldest")
        tryVerify(() => findChild(rows.itemAtIndex(0), "rowTitle").text === "Old", 20000)

        screen.model.searchExpanded = true
        tryVerify(() => !sort.visible, 20000)
        tryVerify(() => field(screen).activeFocus, 20000)
        keyClick(Qt.Key_Escape)
        tryVerify(() => sort.visible && !screen.model.searchExpanded, 20000)
    }

    function test_outsideTextIsShownAsItIs() {
        const screen = makeScreen([song("m", "<b>x</b>", 1)])
        const rows = findChild(screen, "wishlistRows")
        tryVerify(() => rows.itemAtIndex(0) !== null, 20000)
        const title = findChild(rows.itemAtIndex(0), "rowTitle")
        compare(title.text, "<b>x</b>")
        compare(title.textFormat, Text.PlainText)
        // Drawn literally, the tags take room that bold markup would not.
        verify(title.contentWidth > 20)
    }

    function test_anEmptyWishlistShowsTheEmptyState() {
        const screen = makeScreen([])
        verify(findChild(screen, "wishlistEmpty").visible)
        verify(!findChild(screen, "wishlistRows").visible)
        screen.model.query = "song"
        verify(!findChild(screen, "wishlistEmpty").visible)
    }

    function test_removeTakesTheRowAway() {
        const screen = makeScreen([song("a", "Alpha", 1), song("b", "Beta", 2)])
        const rows = findChild(screen, "wishlistRows")
        tryVerify(() => rows.count === 2 && rows.itemAtIndex(0) !== null, 20000)
        mouseClick(findChild(rows.itemAtIndex(0), "removeButton"))
        tryCompare(rows, "count", 1, 20000)
        tryVerify(() => findChild(rows.itemAtIndex(0), "rowTitle").text === "Alpha", 20000)
    }

    // The rows are made anew at every showing, sort and reload; none of them may ask for an
    // empty address (each row's glows once did, twice a row, every time).
    function test_rowsMadeAnewAskForNoEmptyAddress() {
        failOnWarning(/Invalid empty URL/)
        for (let showing = 0; showing < 2; ++showing) {
            const screen = makeScreen([song("a", "Old", 1), song("b", "New", 2)])
            const rows = findChild(screen, "wishlistRows")
            tryVerify(() => rows.count === 2 && rows.itemAtIndex(1) !== null, 20000)
            compare(findChild(rows.itemAtIndex(0), "rowTitle").text, "New")
            mouseClick(findChild(screen, "sortButton"))
            tryVerify(() => findChild(rows.itemAtIndex(0), "rowTitle").text === "Old", 20000)
            screen.model.showItems([song("a", "Old", 1), song("b", "New", 2),
                                    song("c", "Newest", 3)])
            tryVerify(() => rows.count === 3 && rows.itemAtIndex(2) !== null, 20000)
            compare(findChild(rows.itemAtIndex(2), "rowTitle").text, "Newest")
            screen.destroy()
        }
    }
}
