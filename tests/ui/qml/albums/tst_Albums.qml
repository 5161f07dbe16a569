import QtQuick
import QtTest
import Vorrata
import Vorrata.App
import Vorrata.ShellTest

// The album and artist screens and the home screen in the window, over songs scanned in at
// the start (one album "Harbour" by "Ann" and a never played playlist "Harbour Mix").
TestCase {
    id: test

    name: "Albums"
    when: windowShown

    property var shell: null

    function find(name, from) {
        const found = findChild(from || shell.contentItem, name);
        verify(found !== null, "no " + name);
        return found;
    }

    function initTestCase() {
        ShellTest.fillLibrary(["Quay", "Beacon", "Tidewater"]);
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

    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function test_recentsSearchClosesBeforeTheChosenPageOpens() {
        WindowState.select(Destination.RecentlyPlayed, "");
        const screen = find("RecentsScreen");
        // Played nothing yet, but a playlist: its shelf and no note.
        tryVerify(() => find("playlistsShelf", screen).visible, 20000);
        verify(!find("nothingPlayed", screen).visible);
        verify(!find("albumsShelf", screen).visible);

        const button = find("recentsSearchButton", screen);
        const headerHeight = find("recentsHeader", screen).height;
        keyClick(Qt.Key_F, Qt.ControlModifier);
        tryVerify(() => screen.overlay !== null, 20000);
        verify(!button.visible);
        compare(find("recentsHeader", screen).height, headerHeight);
        const overlay = screen.overlay;
        compare(overlay.placement, "header");
        tryVerify(() => overlay.searchModel.ready, 10000);
        tryVerify(() => overlay.field.activeFocus, 20000);
        type("ann");
        tryCompare(overlay.searchModel, "rowCount", 1, 20000);
        // The search is gone by the time the artist's page is asked for.
        let searchingWhenOpened = null;
        WindowState.pathChanged.connect(function seen() {
            searchingWhenOpened = screen.model.isSearching;
            WindowState.pathChanged.disconnect(seen);
        });
        keyClick(Qt.Key_Return);
        tryCompare(WindowState.path, "length", 1, 20000);
        compare(WindowState.path[0].kind, PushedPage.Artist);
        compare(searchingWhenOpened, false);
        tryVerify(() => screen.overlay === null, 20000);
        WindowState.pop();
        tryVerify(() => button.visible, 20000);
    }

    function test_typingFiltersTheGridAndFindOpensTheField_data() {
        return [
            { tag: "albums", selection: Destination.Albums, screen: "AlbumsScreen", model: "albums",
              typed: "harb" },
            { tag: "artists", selection: Destination.Artists, screen: "ArtistsScreen", model: "artists",
              typed: "ann" },
        ];
    }

    function test_typingFiltersTheGridAndFindOpensTheField(data) {
        WindowState.select(data.selection, "");
        const screen = find(data.screen);
        const model = screen[data.model];
        tryCompare(model, "count", 1, 20000);
        verify(!model.searchExpanded);
        keyClick(Qt.Key_F, Qt.ControlModifier);
        tryVerify(() => model.searchExpanded, 20000);
        const field = find("searchBarField", screen);
        tryVerify(() => field.activeFocus, 20000);
        type("zz");
        tryCompare(model, "count", 0, 20000);
        keyClick(Qt.Key_Backspace);
        keyClick(Qt.Key_Backspace);
        type(data.typed);
        tryCompare(model, "count", 1, 20000);
        compare(screen.frame.grid.view.contentY, screen.frame.grid.view.originY);
        // Find again keeps the open field open.
        keyClick(Qt.Key_F, Qt.ControlModifier);
        verify(model.searchExpanded);
        model.search = "";
        model.searchExpanded = false;
    }

    function test_aDoubleClickedRowPlaysAndShowsThePlayingBox() {
        WindowState.select(Destination.Albums, "");
        WindowState.openAlbum(ShellTest.firstAlbumId());
        tryCompare(WindowState.path, "length", 1, 20000);
        let page = null;
        tryVerify(() => (page = findChild(shell.contentItem, "AlbumDetailScreen")) !== null, 20000);
        tryCompare(page.detail.list, "count", 3, 20000);
        const view = page.listView;
        let rows = [];
        tryVerify(() => {
            rows = [];
            for (let i = 0; i < view.contentItem.children.length; ++i) {
                const row = findChild(view.contentItem.children[i], "trackRow");
                if (row !== null)
                    rows.push(row);
            }
            return rows.length === 3;
        }, 20000);
        rows.sort((a, b) => a.mapToItem(null, 0, 0).y - b.mapToItem(null, 0, 0).y);
        const second = rows[1];
        ShellTest.doubleClick(second, second.width / 2, 20);
        tryVerify(() => ShellTest.currentTitle() === "Beacon", 10000);
        tryVerify(() => second.isPlaying, 20000);
        verify(!rows[0].isPlaying);
        WindowState.pop();
    }

    function isInside(item, ancestor) {
        for (let p = item.parent; p !== null; p = p.parent) {
            if (p === ancestor)
                return true;
        }
        return false;
    }

    function test_anArtistPageOpensAtItsTopUnderItsOwnHeader() {
        // Short enough that the sections scroll.
        const height = shell.height;
        shell.height = 520;
        WindowState.select(Destination.Artists, "");
        WindowState.openArtist(ShellTest.firstArtistId());
        tryCompare(WindowState.path, "length", 1, 20000);
        let page = null;
        tryVerify(() => (page = findChild(shell.contentItem, "ArtistDetailScreen")) !== null, 20000);
        tryVerify(() => page.detail.albumsState === "ready" && page.detail.songsState === "ready",
                  20000);
        tryCompare(page.detail.list, "count", 3, 20000);
        const view = page.listView;
        const header = find("artistHeader", page);
        tryVerify(() => view.contentHeight > view.height, 20000);
        waitForRendering(page);
        // The header is the page's, above the list: scrolling moves the sections alone.
        verify(!isInside(header, view));
        verify(header.mapToItem(page, 0, 0).y >= 0);
        verify(view.mapToItem(page, 0, 0).y >= header.mapToItem(page, 0, header.height).y);
        compare(view.contentY, view.originY, "opens at its top");
        verify(find("albumsTitle", view).mapToItem(view, 0, 0).y >= 0, "ALBUMS in sight");
        // "SONGS" stands 10 points above the first group.
        const songs = find("songsTitle", view);
        const group = find("groupHeader", view);
        compare(Math.round(group.mapToItem(null, 0, 0).y - songs.mapToItem(null, 0, songs.height).y),
                10);
        WindowState.pop();
        shell.height = height;
    }
}
