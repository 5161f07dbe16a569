import QtQuick
import QtTest
import Vorrata.App
import Vorrata.ShellTest

// The window on a disk that fills up (run by tests/support/small-disk, which gives the test a
// small disk of its own): the heart clicked while the disk is full stays lit, the window says once
// that changes cannot be saved, and the favourite is stored once there is room.
TestCase {
    id: test

    name: "DiskFull"
    when: windowShown

    property var shell: null

    function find(name) {
        const found = findChild(shell.contentItem, name);
        verify(found !== null, "no " + name);
        return found;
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
        ShellTest.freeDisk();
        shell.destroy();
    }

    function test_aHeartClickedOnAFullDiskIsKeptAndSavedOnceThereIsRoom() {
        ShellTest.fillLibrary(["Harbour Lights"]);
        tryVerify(() => ShellTest.songCount() === 1, 20000);
        ShellTest.queueLibrarySong();
        const heart = find("favoriteButton");
        tryVerify(() => heart.visible, 20000);
        verify(ShellTest.fillDisk(), "the disk could not be filled");

        mouseClick(heart);
        const notice = find("NoSpaceNotice");
        const part = (name) => findChild(notice.contentItem, name);
        tryCompare(notice, "opened", true, 20000);
        compare(part("noSpaceMessage").text,
                "Changes cannot be saved while the disk is full. They are kept and saved once there is space again.");
        compare(heart.contentItem.name, "heart.fill");
        compare(ShellTest.unsavedEdits(), 1);

        // Read once, the notice stays away for the rest of this full disk.
        mouseClick(part("noSpaceOk"));
        tryCompare(notice, "opened", false, 20000);
        mouseClick(heart);
        mouseClick(heart);
        tryVerify(() => ShellTest.unsavedEdits() === 3, 20000);
        verify(!notice.opened);
        // A reload that began before the last click may land after it; the heart follows the
        // waiting edits again once it has.
        tryCompare(heart.contentItem, "name", "heart.fill", 20000);
        verify(!ShellTest.storedAsFavorite());

        ShellTest.freeDisk();
        tryVerify(() => ShellTest.unsavedEdits() === 0, 20000);
        verify(ShellTest.storedAsFavorite());
        compare(heart.contentItem.name, "heart.fill");
        verify(!notice.opened);
    }
}
