import QtQuick
import QtTest
import Vorrata
import Vorrata.App
import Vorrata.ShellTest

// The spotlight search on an album page of the window, over songs scanned in at the start.
TestCase {
    id: test

    name: "Search"
    when: windowShown

    property var shell: null
    // Outside text that would fetch from the loopback picture server if it were read as markup.
    property string markup: ""
    function picture(path) {
        return "<img src=\"http://127.0.0.1:" + ShellTest.pictureServerPort() + path + "\">";
    }

    function find(name) {
        const found = findChild(shell.contentItem, name);
        verify(found !== null, "no " + name);
        return found;
    }

    function initTestCase() {
        test.markup = "Tide <b>x</b>" + picture("/p.png");
        ShellTest.fillLibrary(["Harbour Lights", "Harbour Rain", test.markup]);
        tryVerify(() => ShellTest.songCount() === 3, 30000);
        const component = Qt.createComponent("qrc:/Vorrata/qml/shell/Main.qml");
        compare(component.status, Component.Ready, component.errorString());
        shell = component.createObject(null);
        verify(shell !== null);
        shell.requestActivate();
        tryVerify(() => shell.active, 20000);
    }

    function cleanupTestCase() {
        shell.destroy();
    }

    function init() {
        WindowState.select(Destination.RecentlyPlayed, "");
        WindowState.openAlbum(ShellTest.firstAlbumId());
        tryVerify(() => WindowState.path.length === 1, 20000);
    }

    function cleanup() {
        const spotlight = find("SpotlightSearch");
        spotlight.close();
        WindowState.shareLink.clear();
    }

    // Find, then waits until the overlay has its data and the caret.
    function openSearch() {
        const spotlight = find("SpotlightSearch");
        keyClick(Qt.Key_F, Qt.ControlModifier);
        tryVerify(() => spotlight.overlay !== null, 20000);
        const overlay = spotlight.overlay;
        tryVerify(() => overlay.searchModel.ready, 10000);
        tryVerify(() => overlay.field.activeFocus, 20000);
        return overlay;
    }

    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function test_findOpensAnEmptySpotlightAndTheFieldKeepsItsKeys() {
        const spotlight = find("SpotlightSearch");
        let overlay = openSearch();
        compare(overlay.field.text, "");
        type("ha");
        compare(overlay.searchModel.query, "ha");
        compare(overlay.field.cursorPosition, 2);
        keyClick(Qt.Key_Left);
        compare(overlay.field.cursorPosition, 2); // eaten: the caret stays
        compare(overlay.searchModel.query, "ha");
        keyClick(Qt.Key_Backspace);
        compare(overlay.searchModel.query, "h");
        overlay.field.selectAll();
        overlay.field.copy();
        overlay.field.deselect();
        overlay.field.cursorPosition = 1;
        keyClick(Qt.Key_V, Qt.ControlModifier);
        compare(overlay.searchModel.query, "hh");

        keyClick(Qt.Key_F, Qt.ControlModifier); // again while open: nothing changes
        compare(spotlight.overlay, overlay);
        compare(overlay.searchModel.query, "hh");

        keyClick(Qt.Key_Escape);
        verify(!spotlight.presented);
        tryVerify(() => spotlight.overlay === null, 20000);
        overlay = openSearch();
        compare(overlay.searchModel.query, "");
    }

    function test_downAndReturnPlayTheSelectedSong() {
        const spotlight = find("SpotlightSearch");
        const overlay = openSearch();
        type("harbour");
        // The album, the playlist, then the songs, shortest name first.
        tryCompare(overlay.searchModel, "rowCount", 4, 20000);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        compare(overlay.searchModel.selection, 2);
        keyClick(Qt.Key_Return);
        tryVerify(() => ShellTest.currentTitle() === "Harbour Rain", 20000);
        verify(!spotlight.presented);
    }

    function test_theScrimClosesAndTheFieldAndBackRowDoNot() {
        const spotlight = find("SpotlightSearch");
        const overlay = openSearch();
        type("harbour");
        tryCompare(overlay.searchModel, "rowCount", 4, 20000);
        mouseClick(overlay.field);
        verify(spotlight.presented);
        keyClick(Qt.Key_Right); // into the album's page
        compare(overlay.searchModel.depth, 1);
        const back = findChild(overlay, "searchBack");
        compare(findChild(overlay, "backTitle").text, "Harbour");
        mouseClick(back, 10, 8);
        compare(overlay.searchModel.depth, 0);
        verify(spotlight.presented);
        mouseClick(overlay, 4, overlay.height - 4);
        verify(!spotlight.presented);
    }

    function test_choosingAnArtistClosesThenNavigates() {
        const spotlight = find("SpotlightSearch");
        const overlay = openSearch();
        type("ann");
        tryCompare(overlay.searchModel, "rowCount", 1, 20000);
        keyClick(Qt.Key_Return);
        verify(!spotlight.presented);
        tryCompare(WindowState.path, "length", 2, 20000);
        compare(WindowState.path[1].kind, PushedPage.Artist);
    }

    function test_backRestoresTheEarlierSelection() {
        const overlay = openSearch();
        type("harbour");
        tryCompare(overlay.searchModel, "rowCount", 4, 20000);
        keyClick(Qt.Key_Down); // the playlist
        keyClick(Qt.Key_Right);
        compare(overlay.searchModel.depth, 1);
        compare(overlay.searchModel.rowCount, 3);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Left);
        compare(overlay.searchModel.depth, 0);
        compare(overlay.searchModel.selection, 1);
    }

    function test_outsideTextShowsLiterally() {
        const overlay = openSearch();
        type("tide");
        tryCompare(overlay.searchModel, "rowCount", 1, 20000);
        let name = null;
        tryVerify(() => (name = findChild(overlay.list, "rowName")) !== null, 20000); // laid out lazily
        compare(name.text, test.markup);
        compare(name.textFormat, Text.PlainText);
        const query = "  <b>zz</b>" + picture("/q.png") + " ";
        overlay.searchModel.query = query;
        const none = findChild(overlay, "noMatches");
        tryVerify(() => none.visible, 20000);
        compare(none.text, "No matches for \u201C" + query + "\u201D");
        compare(none.textFormat, Text.PlainText);
        compare(overlay.field.text, query);
        waitForRendering(overlay);

        // The server does hear a view that reads markup; by the time it has, the row and the
        // line, drawn earlier, would have asked too.
        const styled = Qt.createQmlObject("import QtQuick; Text { textFormat: Text.StyledText }",
                                          overlay);
        styled.text = picture("/seen.png");
        tryVerify(() => ShellTest.pictureRequests("/seen.png") > 0, 20000);
        styled.destroy();
        compare(ShellTest.pictureRequests("/p.png"), 0);
        compare(ShellTest.pictureRequests("/q.png"), 0);
    }
}
