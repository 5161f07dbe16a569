import QtQuick
import QtTest
import Vorrata.App
import Vorrata.ShellTest

// Both link cards in the window, over the fake share service.
TestCase {
    id: test

    name: "Sharing"
    when: windowShown

    property var shell: null

    function find(root, name) {
        const found = findChild(root, name);
        verify(found !== null, "no " + name);
        return found;
    }

    /** Clicks `item` once the rows and columns around it are laid out. */
    function clickLaidOut(item, x, y) {
        for (let at = item.parent; at !== null; at = at.parent)
            tryVerify(() => !isPolishScheduled(at), 20000);
        if (x === undefined)
            mouseClick(item);
        else
            mouseClick(item, x, y);
    }

    function initTestCase() {
        const component = Qt.createComponent("qrc:/Vorrata/qml/shell/Main.qml");
        compare(component.status, Component.Ready, component.errorString());
        shell = component.createObject(null);
        verify(shell !== null);
        shell.requestActivate();
        tryVerify(() => shell.active, 20000);
        // The add-link card matches against the library once it has been read.
        ShellTest.reloadLibrary();
        tryVerify(() => Library.hasLoaded, 20000);
    }

    function cleanupTestCase() {
        shell.destroy();
    }

    function cleanup() {
        AddLinks.clear();
        WindowState.shareLink.clear();
        ShellTest.failAdds();
    }

    /** The share card for the library's song, settled in its preview. */
    function sharePreview() {
        WindowState.shareLink.shareTrack("t1");
        const overlay = find(shell.contentItem, "shareOverlay");
        tryCompare(overlay, "opacity", 1, 20000);
        const card = find(overlay, "ShareLinkCard");
        tryVerify(() => card.model !== null && card.stage === 1, 20000);
        return card;
    }

    /** The add-link card for `token`, settled past loading. */
    function addLinkCard(token) {
        AddLinks.handle("vorrata://add/" + token);
        const overlay = find(shell.contentItem, "addLinkOverlay");
        tryCompare(overlay, "opacity", 1, 20000);
        const card = find(overlay, "AddLinkCard");
        tryVerify(() => card.model !== null && card.model.stageName !== "loading", 20000);
        return card;
    }

    function openSearch(card) {
        const prompt = find(card, "wrongPrompt");
        tryVerify(() => prompt.visible && prompt.width > 0, 20000);
        clickLaidOut(prompt);
        tryCompare(card, "stage", 3, 20000);
        tryVerify(() => !card.flow.searchLoading && card.flow.searchResultItems.length > 0, 20000);
    }

    // Each card is made once for its request, so its first look-up goes out once.
    function test_eachCardIsMadeOnceAndAsksOnce_data() {
        return [
            { tag: "share link", link: "vorrata://add/AbC1234", overlay: "addLinkOverlay",
              card: "AddLinkCard", path: "/share/info/AbC1234" },
            { tag: "recording link", link: "vorrata://add/r/AbC1234", overlay: "addLinkOverlay",
              card: "AddLinkCard", path: "/share/info/r/AbC1234" },
            { tag: "share card", link: "", overlay: "shareOverlay", card: "ShareLinkCard",
              path: "/share/match" }
        ];
    }

    function test_eachCardIsMadeOnceAndAsksOnce(data) {
        const before = ShellTest.shareRequests(data.path);
        const made = ShellTest.cardsMade();
        if (data.link !== "")
            AddLinks.handle(data.link);
        else
            WindowState.shareLink.shareTrack("t1");
        const overlay = find(shell.contentItem, data.overlay);
        tryCompare(overlay, "opacity", 1, 20000);
        const card = find(overlay, data.card);
        tryVerify(() => ShellTest.shareRequests(data.path) > before, 20000);
        // Settled past its look-up: the answer to the one request has come back.
        if (data.link !== "")
            tryVerify(() => card.model !== null && card.model.stageName !== "loading", 20000);
        else
            tryVerify(() => card.model !== null && card.stage === 1, 20000);
        compare(ShellTest.cardsMade(), made + 1);
        compare(ShellTest.shareRequests(data.path), before + 1);
        compare(find(overlay, data.card), card);
    }

    function test_returnInTheFieldSearchesWhatWasTyped() {
        const card = sharePreview();
        openSearch(card);
        const before = ShellTest.shareRequests("/share/search");
        const field = find(card, "searchField");
        field.forceActiveFocus();
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const key of [Qt.Key_L, Qt.Key_I, Qt.Key_V, Qt.Key_E])
            keyClick(key);
        compare(ShellTest.shareRequests("/share/search"), before);
        keyClick(Qt.Key_Return);
        tryVerify(() => ShellTest.shareRequests("/share/search") === before + 1, 20000);
        compare(ShellTest.lastShareQuery(), "live");
    }

    function test_aRowClickPicksThatResult() {
        const card = sharePreview();
        openSearch(card);
        const results = find(card, "results");
        tryVerify(() => results.visible && results.count === 2, 20000);
        // The list makes its rows at its next layout.
        tryVerify(() => results.itemAtIndex(1) !== null, 20000);
        const row = results.itemAtIndex(1);
        clickLaidOut(row, 20, row.height / 2);
        tryVerify(() => ShellTest.shareRequests("/share/correct") === 1, 20000);
        tryCompare(card, "stage", 1, 20000);
        compare(card.flow.candidateTitle, "Midnight Harbour (Live)");
    }

    function test_escapeWithTheShareMenuOpenClosesOnlyTheMenu() {
        const card = sharePreview();
        const share = find(card, "shareButton");
        tryVerify(() => share.visible && share.width > 0, 20000);
        clickLaidOut(share);
        tryVerify(() => card.model.menuOpen, 20000);
        verify(find(card, "shareMenu").visible);
        keyClick(Qt.Key_Escape);
        verify(!card.model.menuOpen);
        verify(WindowState.shareLink.hasPending);
        keyClick(Qt.Key_Escape);
        verify(!WindowState.shareLink.hasPending);
    }

    function test_disabledButtonsDoNothing() {
        const card = addLinkCard("AbC1234");
        compare(card.model.stageName, "ready");
        clickLaidOut(find(card, "action:Add to wishlist"));
        tryCompare(card.model, "stageName", "adding", 20000);
        compare(ShellTest.addCalls(), 1);
        const adding = find(card, "action:Adding");
        const open = find(card, "action:Open in Tidal");
        verify(!adding.enabled);
        verify(!open.enabled);
        clickLaidOut(adding);
        clickLaidOut(open);
        compare(ShellTest.addCalls(), 1);
        compare(ShellTest.openedLinks().length, 0);
        verify(AddLinks.hasPending);
        ShellTest.failAdds();
        tryCompare(card.model, "stageName", "addFailed", 20000);
        clickLaidOut(find(card, "action:Open in Tidal"));
        compare(ShellTest.openedLinks(), ["https://tidal.example/track/1"]);
        verify(!AddLinks.hasPending);
    }

    function test_outsideTextStaysLiteral() {
        const card = addLinkCard("Markup1");
        const title = find(card, "songTitle");
        compare(title.text, "<b>x</b>");
        compare(title.textFormat, Text.PlainText);
        compare(find(card, "songArtist").text, "<i>Ann</i>");
        verify(!find(card, "songAlbum").visible);
        compare(card.model.title, "Add to wishlist?");
    }

    function test_playPlaysTheLibrarysCopyAndCloses() {
        ShellTest.fillLibrary(["Harbour Song"]);
        tryVerify(() => ShellTest.songCount() === 1, 20000);
        const card = addLinkCard("InLib01");
        compare(card.model.stageName, "inLibrary");
        compare(card.model.title, "In your library");
        clickLaidOut(find(card, "action:Play"));
        verify(!AddLinks.hasPending);
        tryVerify(() => ShellTest.currentTitle() === "Harbour Song", 20000);
    }
}
