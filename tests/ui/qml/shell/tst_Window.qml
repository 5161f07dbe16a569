import QtQuick
import QtTest
import Vorrata
import Vorrata.App
import Vorrata.ShellTest
import "../DialogContrast.js" as Contrast

// The window over the program's models: keys, cards, menus.
TestCase {
    id: test

    name: "Window"
    when: windowShown

    property var shell: null

    function find(name) {
        const found = findChild(shell.contentItem, name) || findChild(shell.menuBar, name);
        verify(found !== null, "no " + name);
        return found;
    }

    function menuItem(menuName, itemName) {
        const menu = findChild(shell.menuBar, menuName);
        verify(menu !== null, "no " + menuName);
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i);
            if (item && item.objectName === itemName)
                return item;
        }
        fail("no " + itemName + " in " + menuName);
    }

    function initTestCase() {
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

    function cleanup() {
        AddLinks.clear();
        WindowState.shareLink.clear();
        WindowState.select(Destination.RecentlyPlayed, "");
    }

    Component {
        id: fieldComponent
        TextInput {
            width: 200
            height: 30
        }
    }

    function test_spaceTypesIntoAFocusedFieldAndTogglesOtherwise() {
        ShellTest.queueSong();
        compare(AppPlayer.isPlaying, false);
        const field = createTemporaryObject(fieldComponent, shell.contentItem);
        field.forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(field.text, " ");
        compare(AppPlayer.isPlaying, false);

        field.focus = false;
        shell.contentItem.forceActiveFocus();
        keyClick(Qt.Key_Space);
        tryCompare(AppPlayer, "isPlaying", true, 20000);
        keyClick(Qt.Key_Space, Qt.ShiftModifier); // the monitor leaves Shift-Space alone
        compare(AppPlayer.isPlaying, true);
        keyClick(Qt.Key_Space);
        tryCompare(AppPlayer, "isPlaying", false, 20000);
    }

    function test_cardsCloseOnEscapeAndOnTheScrim_data() {
        return [
            { tag: "add link, Escape", share: false, escape: true },
            { tag: "add link, scrim", share: false, escape: false },
            { tag: "share, Escape", share: true, escape: true },
            { tag: "share, scrim", share: true, escape: false },
        ];
    }

    function test_cardsCloseOnEscapeAndOnTheScrim(data) {
        const overlay = find(data.share ? "shareOverlay" : "addLinkOverlay");
        const open = () => data.share ? WindowState.shareLink.shareTrack("t1")
                                       : AddLinks.handle("vorrata://add/AbC1234");
        const pending = () => data.share ? WindowState.shareLink.hasPending : AddLinks.hasPending;
        open();
        verify(pending());
        tryCompare(overlay, "opacity", 1, 20000);
        verify(WindowState.isCardShown);
        if (data.escape) {
            keyClick(Qt.Key_Escape);
        } else {
            mouseClick(overlay, 10, 10); // the scrim, outside the card
        }
        verify(!pending());
        verify(!WindowState.isCardShown);
    }

    // The window draws its menu where it was asked to, over the columns and below the menu
    // bar; Escape closes the menu alone, and a card opened after it closes on Escape again.
    function test_theWindowDrawsItsMenuAndEscapeReachesACardAfterIt() {
        const host = find("contextMenuHost");
        const menu = host.model;
        const sidebar = find("sidebar-artists");
        const at = sidebar.mapToItem(null, 10, 5);
        menu.present([{ title: "Play", action: function() {} }], at);
        tryVerify(() => host.panel !== null && host.panel.visible, 20000);
        const corner = host.panel.mapToItem(null, 0, 0);
        compare(corner.x, at.x);
        compare(corner.y, at.y);
        verify(menu.isDrawn);
        keyClick(Qt.Key_Escape);
        verify(!menu.isPresented);
        verify(host.panel === null);

        WindowState.shareLink.shareTrack("t1");
        tryCompare(find("shareOverlay"), "opacity", 1, 20000);
        keyClick(Qt.Key_Escape);
        verify(!WindowState.shareLink.hasPending);
    }

    function test_nothingUnderACardTakesClicks() {
        AddLinks.handle("vorrata://add/AbC1234");
        const overlay = find("addLinkOverlay");
        tryCompare(overlay, "opacity", 1, 20000);
        // The sidebar and the now-playing panel are off while the card shows.
        const artists = find("sidebar-artists");
        mouseClick(artists);
        compare(WindowState.selectionKind, Destination.RecentlyPlayed);
        verify(!find("NowPlayingPanel").enabled);
        // A click on the card itself neither closes it nor reaches the screen under it.
        const frame = findChild(overlay, "cardFrame"); // the share card has one too
        mouseClick(frame, 5, 5);
        verify(AddLinks.hasPending);
        AddLinks.clear();
        mouseClick(artists);
        compare(WindowState.selectionKind, Destination.Artists);
    }

    function test_menuTitlesFollowState() {
        const mini = menuItem("viewMenu", "miniPlayerItem");
        const play = menuItem("playbackMenu", "playPauseItem");
        compare(mini.text, "Mini Player");
        MiniMode.isOn = true;
        compare(mini.text, "Full Player");
        MiniMode.isOn = false;
        compare(mini.text, "Mini Player");

        ShellTest.queueSong();
        compare(play.text, "Play");
        compare(play.hint, "Space");
        Commands.togglePlayPause();
        tryCompare(play, "text", "Pause", 20000);
        Commands.togglePlayPause();
        tryCompare(play, "text", "Play", 20000);

        const findItem = menuItem("viewMenu", "findItem");
        // The home screen offers its header search; settings offers none.
        WindowState.select(Destination.Settings);
        tryCompare(findItem, "enabled", false, 20000);
        WindowState.offerSearch(test);
        compare(findItem.enabled, true);
        WindowState.withdrawSearch(test);
        compare(findItem.enabled, false);
    }

    function test_refreshIsDisabledWhileScanning() {
        const refresh = menuItem("libraryMenu", "refreshItem");
        compare(refresh.enabled, true);
        compare(refresh.hint, "Ctrl+R");
        ShellTest.beginScan();
        tryCompare(Settings, "isScanning", true, 20000);
        compare(refresh.enabled, false);
        tryVerify(() => ShellTest.scansStarted() === 1, 20000); // the worker is in the scan
        keyClick(Qt.Key_R, Qt.ControlModifier);
        Commands.refreshLibrary();
        compare(Settings.isScanning, true);
        compare(ShellTest.scansStarted(), 1);
        ShellTest.endScan();
        tryCompare(Settings, "isScanning", false, 10000);
        compare(refresh.enabled, true);
    }

    // The panel's sections set the mini player's height, and its settings the lyrics lookup.
    function test_thePanelTellsTheMiniModeItsHeightAndFollowsFindLyrics() {
        const content = find("nowPlayingContent");
        verify(content.model !== undefined);
        tryVerify(() => content.model.minimumHeight > 0, 20000);
        tryCompare(MiniMode, "height", content.model.minimumHeight, 20000);
        compare(find("panelEdge").visible, true);

        compare(content.lyricsLookupOn, Settings.findLyrics);
        const before = Settings.findLyrics;
        Settings.findLyrics = !before;
        compare(content.lyricsLookupOn, !before);
        Settings.findLyrics = before;
    }

    // The removal question over an album of two real files: "Cancel" keeps everything, the
    // trash button moves both files to the Trash, the keep button leaves them on disk and
    // remembers them as removed.
    function test_theRemovalDialogsThreeAnswers() {
        const dialog = find("RemoveFromLibraryDialog");
        const button = (name) => findChild(dialog.contentItem, name);
        // The buttons' row places new texts before the next frame; click what a user would see.
        const click = (name) => {
            tryVerify(() => !isPolishScheduled(button(name).parent), 20000);
            mouseClick(button(name));
        };
        WindowState.removal.requestSong("s1", "Intro");
        tryCompare(dialog, "opened", true, 20000);
        compare(button("removeMessage").text, "Remove \u201CIntro\u201D from your library?");
        compare(button("removeMessage").textFormat, Text.PlainText);
        compare(button("keepButton").text, "Keep File");
        compare(button("trashButton").text, "Move File to Trash");
        click("cancelButton");
        tryCompare(dialog, "opened", false, 20000);
        compare(WindowState.removal.hasPending, false);

        const answer = (name) => {
            ShellTest.fillLibrary(["One", "Two"]);
            tryVerify(() => ShellTest.songCount() === 2, 20000);
            const files = ShellTest.songFiles();
            WindowState.removal.requestAlbum(ShellTest.firstAlbumId(), "Harbour", 2);
            tryCompare(dialog, "opened", true, 20000);
            compare(button("keepButton").text, "Keep Files");
            compare(button("trashButton").text, "Move Files to Trash");
            click(name);
            tryCompare(dialog, "opened", false, 20000);
            tryVerify(() => ShellTest.songCount() === 0, 20000);
            return files;
        };
        const trashed = answer("trashButton");
        const listing = ShellTest.trashListing();
        for (const file of trashed)
            verify(listing.indexOf(file) >= 0, file + " not in the Trash: " + listing);
        const kept = answer("keepButton");
        const removed = ShellTest.removedFiles();
        for (const file of kept)
            verify(removed.indexOf(file) >= 0, file + " not remembered: " + removed);
        verify(ShellTest.trashListing() === listing, "kept files stay out of the Trash");
    }

    // "Move Files to Trash" where no Trash can be made: the dialog comes back saying why, with
    // one "OK"; the songs are all still in the library and their files where they were.
    function test_aTrashThatCannotBeMadeIsToldAndRemovesNothing() {
        const dialog = find("RemoveFromLibraryDialog");
        const button = (name) => findChild(dialog.contentItem, name);
        const click = (name) => {
            tryVerify(() => !isPolishScheduled(button(name).parent), 20000);
            mouseClick(button(name));
        };
        ShellTest.fillLibrary(["Five", "Six"]);
        tryVerify(() => ShellTest.songCount() >= 2, 20000);
        const before = ShellTest.songFiles();
        ShellTest.setTrashPossible(false);
        WindowState.removal.requestArtist(ShellTest.firstArtistId(), "Ann", before.length);
        tryCompare(dialog, "opened", true, 20000);
        click("trashButton");
        tryCompare(WindowState.removal, "hasPending", false, 20000);
        tryVerify(() => WindowState.removal.trashProblem !== "", 20000);
        tryCompare(dialog, "opened", true, 20000);
        compare(button("removeTitle").text, "Not Moved to Trash");
        const message = button("removeMessage").text;
        verify(message.startsWith("The files stay where they are and their songs stay in the "
                                  + "library: no Trash can be made in "), message);
        compare(button("okButton").visible, true);
        for (const name of ["cancelButton", "keepButton", "trashButton"])
            compare(button(name).visible, false, name);
        click("okButton");
        tryCompare(dialog, "opened", false, 20000);
        compare(WindowState.removal.trashProblem, "");
        ShellTest.setTrashPossible(true);
        compare(ShellTest.songFiles(), before);
    }

    Component { id: archivedScreen; ArchivedPlaylistsScreen { anchors.fill: parent } }
    Component { id: albumInfoSheet; AlbumInfoDialog {} }
    Component { id: trackInfoSheet; TrackInfoDialog {} }
    Component { id: bulkEditSheet; BulkTrackInfoDialog {} }
    Component { id: artistImageSheet; ArtistImageDialog {} }
    Component { id: findLyricsSheet; FindLyricsSheet {} }
    Component { id: saveLyricsConfirm; SaveLyricsConfirm {} }

    // Opens the dialog of `tag` over the window as the window would, and gives the popup.
    function openDialog(tag) {
        const songs = ShellTest.songIds();
        const over = shell.contentItem;
        switch (tag) {
        case "Remove from Library":
            WindowState.removal.requestSong(songs[0], "One");
            return find("RemoveFromLibraryDialog");
        case "Delete Forever?": {
            const screen = createTemporaryObject(archivedScreen, over);
            screen.model.showPlaylists([{ id: "p1", name: "Road", trackCount: 3,
                                          archivedAt: 1767614400000, titleStyle: {},
                                          trackArtPaths: [] }]);
            screen.model.askDeleteForever("p1");
            return findChild(screen, "deleteForeverAlert");
        }
        case "Album Info":
            return createTemporaryObject(albumInfoSheet, over, { runner: LibraryRunner,
                                                                 albumId: ShellTest.firstAlbumId() });
        case "Track Info":
            return createTemporaryObject(trackInfoSheet, over, { runner: LibraryRunner,
                                                                 songId: songs[0] });
        case "Edit Tracks":
            return createTemporaryObject(bulkEditSheet, over, { runner: LibraryRunner,
                                                                songIds: songs });
        case "Artist Image":
            return createTemporaryObject(artistImageSheet, over, {
                runner: LibraryRunner, artistId: ShellTest.firstArtistId(), artistName: "Harbour" });
        case "Find Lyrics": {
            // Nothing listens there: the search fails at once and says so.
            const sheet = createTemporaryObject(findLyricsSheet, over, {
                songId: songs[0], songTitle: "One", songArtist: "Harbour",
                runner: LibraryRunner, lrclibBase: "http://127.0.0.1:9" });
            sheet.open();
            return sheet;
        }
        case "Save Lyrics": {
            const confirm = createTemporaryObject(saveLyricsConfirm, over);
            confirm.open();
            return confirm;
        }
        case "Folder Chooser":
            FolderChooser.open();
            return find("FolderChooserSheet");
        }
        fail("no dialog " + tag);
    }

    function test_aSheetOfTheWindowOpensOverEachRequest_data() {
        return [
            { tag: "Track Info", name: "trackInfoSheet", value: "songId",
              ask: (songs, n) => WindowState.requestTrackInfo(songs[n]),
              expect: (songs, n) => songs[n] },
            { tag: "Edit Tracks", name: "bulkEditSheet", value: "songIds",
              ask: (songs, n) => WindowState.requestTracksEdit(songs.slice(n)),
              expect: (songs, n) => songs.slice(n) },
        ];
    }

    // The window's own sheets, asked for the way the row menus ask: each opening is a sheet of
    // its own over that request's values, never the one before it again, and closing it ends
    // the request.
    function test_aSheetOfTheWindowOpensOverEachRequest(data) {
        if (ShellTest.songCount() < 2) {
            // Titles of their own: songs an earlier case removed stay out of the library.
            ShellTest.fillLibrary(["Seven", "Eight"]);
            tryVerify(() => ShellTest.songCount() >= 2, 20000);
        }
        const songs = ShellTest.songIds();
        const loader = find(data.name);
        let previous = null;
        for (const n of [0, 1]) {
            data.ask(songs, n);
            tryVerify(() => loader.item !== null && loader.item !== previous && loader.item.opened,
                      20000, data.tag + " " + n + " did not open");
            const sheet = loader.item;
            compare(JSON.stringify(sheet[data.value]), JSON.stringify(data.expect(songs, n)));
            sheet.close();
            tryVerify(() => loader.item === null, 20000, data.tag + " " + n + " stayed");
            previous = sheet;
        }
    }

    // Every sheet of the window that holds a form is one of the window's sheets, so a quit
    // asks about what it holds: those opened over a request, and the artist image sheet of
    // the artist's page.
    function test_everyFormSheetIsOneAQuitAsksAbout() {
        if (ShellTest.songCount() < 2) {
            ShellTest.fillLibrary(["Nine", "Ten"]);
            tryVerify(() => ShellTest.songCount() >= 2, 20000);
        }
        const songs = ShellTest.songIds();
        const requests = [
            { name: "trackInfoSheet", ask: () => WindowState.requestTrackInfo(songs[0]) },
            { name: "bulkEditSheet", ask: () => WindowState.requestTracksEdit(songs) },
            { name: "albumInfoSheet",
              ask: () => WindowState.albumInfo.request(ShellTest.firstAlbumId()) },
        ];
        for (const request of requests) {
            const loader = find(request.name);
            request.ask();
            tryVerify(() => loader.item !== null && loader.item.opened, 20000, request.name);
            compare(loader.item.model.sheets, WindowSheets, request.name);
            loader.item.close();
            tryVerify(() => loader.item === null, 20000, request.name + " stayed");
        }
        WindowState.openArtist(ShellTest.firstArtistId());
        let page = null;
        tryVerify(() => (page = findChild(shell.contentItem, "ArtistDetailScreen")) !== null,
                  20000, "the artist's page did not open");
        page.editingImage = true;
        const image = findChild(page, "artistImageLoader");
        tryVerify(() => image.item !== null && image.item.opened, 20000);
        compare(image.item.model.sheets, WindowSheets, "the artist image sheet");
        image.item.close();
        tryVerify(() => !page.editingImage, 20000);
        WindowState.pop();
    }

    function test_everyDialogsTextsCanBeRead_data() {
        return ["Remove from Library", "Delete Forever?", "Album Info", "Track Info",
                "Edit Tracks", "Artist Image", "Find Lyrics", "Save Lyrics",
                "Folder Chooser"].map(tag => ({ tag: tag }));
    }

    // Every dialog of the window is drawn on the kit's dark ground, and every text it shows
    // stands out from what lies under it by at least 4.5 to 1.
    function test_everyDialogsTextsCanBeRead(data) {
        if (ShellTest.songCount() === 0) {
            ShellTest.fillLibrary(["One", "Two"]);
            tryVerify(() => ShellTest.songCount() === 2, 20000);
        }
        const popup = openDialog(data.tag);
        verify(popup !== null, "no " + data.tag);
        tryVerify(() => popup.opened, 20000);
        wait(0); // the texts the popup fills in as it opens
        const checked = {};
        const faults = Contrast.unreadable(popup, Theme.contrastRatio, Theme.background, 4.5,
                                           checked);
        verify(checked.count >= 2, data.tag + ": " + checked.count + " texts read");
        verify(faults.length === 0, data.tag + ": " + faults.join("; "));
        if (data.tag === "Remove from Library")
            WindowState.removal.cancel();
        else if (data.tag === "Folder Chooser")
            FolderChooser.cancel();
        else
            popup.close();
        tryVerify(() => !popup.visible, 20000);
    }
}
