import QtQuick
import QtTest
import Vorrata
import Vorrata.App
import Vorrata.ShellTest

// The window over the program's models: what every view reads around it follows the settings
// and the library, and the screens that stand in for an unreadable library or a playlist gone.
TestCase {
    id: test

    name: "WindowLook"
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
        shell.destroy();
    }

    function cleanup() {
        Settings.setAccent("magenta");
        Settings.setNeonGlow(true);
        ShellTest.setLoadError("");
        WindowState.select(Destination.RecentlyPlayed, "");
    }

    function test_accent_and_glow_follow_the_settings_at_once() {
        compare(Env.accent, Env.Magenta);
        verify(Env.neonGlow);
        WindowState.select(Destination.Settings, "");
        const title = findChild(find("sidebar-settings"), "sidebarTitle");
        verify(Qt.colorEqual(title.color, Env.colorOf(Env.Magenta)));
        Settings.setAccent("aqua");
        compare(Env.accent, Env.Aqua);
        verify(Qt.colorEqual(title.color, "#00F0C0"));
        Settings.setNeonGlow(false);
        verify(!Env.neonGlow);
        Settings.setNeonGlow(true);
        verify(Env.neonGlow);
        // White turns the glow off with it.
        Settings.setAccent("white");
        compare(Env.accent, Env.White);
        verify(!Env.neonGlow);
    }

    function test_an_unreadable_library_offers_a_folder_and_a_retry() {
        ShellTest.setLoadError("The library file cannot be read.");
        const state = find("LibraryUnavailable");
        compare(state.title, "Library unavailable");
        compare(state.systemImage, "exclamationmark.triangle");
        compare(findChild(state, "message").text, "The library file cannot be read.");
        const retry = findChild(state, "secondary");
        verify(retry.visible);
        const before = Library.reloadToken;
        mouseClick(retry);
        tryVerify(() => Library.reloadToken > before, 20000);
        const folder = findChild(state, "primary");
        verify(folder.visible);
        mouseClick(folder);
        compare(WindowState.selectionKind, Destination.Settings);
        tryVerify(() => findChild(shell.contentItem, "SettingsScreen") !== null, 20000);
        ShellTest.setLoadError("");
    }

    function test_a_playlist_gone_says_so_without_buttons() {
        WindowState.select(Destination.Playlist, "no-such-playlist");
        const state = find("PlaylistUnavailable");
        compare(state.title, "Playlist unavailable");
        compare(state.systemImage, "music.note.list");
        compare(findChild(state, "message").text, "This playlist was archived or removed.");
        verify(!findChild(state, "primary").visible);
        verify(!findChild(state, "secondary").visible);
    }
}
