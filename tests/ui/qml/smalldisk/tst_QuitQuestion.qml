import QtQuick
import QtTest
import Vorrata.App
import Vorrata.ShellTest

// A quit on a disk so full that not even the journal of unsaved changes takes them (its reserve
// gone too): the Quit command and closing the window ask before anything is lost, Wait keeps the program
// and the change, and once there is room the change is stored and a quit asks nothing.
TestCase {
    id: test

    name: "QuitQuestion"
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

    function test_aQuitThatWouldLoseAChangeAsksFirst() {
        ShellTest.fillLibrary(["Harbour Lights"]);
        tryVerify(() => ShellTest.songCount() >= 1, 20000);
        ShellTest.queueLibrarySong();
        const heart = find("favoriteButton");
        tryVerify(() => heart.visible, 20000);
        const before = heart.contentItem.name;
        verify(ShellTest.fillDiskWholly(), "the disk could not be filled");

        mouseClick(heart);
        tryVerify(() => ShellTest.unkeptEdits() === 1, 20000);
        tryVerify(() => heart.contentItem.name !== before, 20000, "the heart shows the change");
        const notice = find("NoSpaceNotice");
        tryCompare(notice, "opened", true, 20000);
        mouseClick(findChild(notice.contentItem, "noSpaceOk"));
        tryCompare(notice, "opened", false, 20000);

        const question = find("QuitQuestion");
        const part = (name) => findChild(question.contentItem, name);
        // What Ctrl+Q's action runs.
        Commands.quit();
        tryCompare(question, "opened", true, 20000);
        compare(part("quitQuestionText").text, "1 change could not be saved. Quit anyway?");
        mouseClick(part("quitQuestionWait"));
        tryCompare(question, "opened", false, 20000);
        verify(shell.visible);

        // Closing the window asks the same, and the window stays.
        shell.close();
        tryCompare(question, "opened", true, 20000);
        verify(shell.visible);
        mouseClick(part("quitQuestionWait"));
        tryCompare(question, "opened", false, 20000);
        compare(Commands.quitQuestion, "");

        ShellTest.freeDisk();
        tryVerify(() => ShellTest.unsavedEdits() === 0, 20000);
        compare(ShellTest.unkeptEdits(), 0);
        compare(ShellTest.storedAsFavorite(), before !== "heart.fill");
        verify(Commands.mayCloseWindow(), "with nothing to lose the window closes");
    }
}
