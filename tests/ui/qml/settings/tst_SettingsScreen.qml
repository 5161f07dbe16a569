import QtQuick
import QtTest
import QtQuick.Controls
import Vorrata
import Vorrata.App
import Vorrata.Test

// The Settings screen over the models of the test harness: what only the view shows.
Item {
    id: root
    width: 900
    height: 2600

    SettingsScreen {
        id: screen
        anchors.fill: parent
    }

    TestCase {
        name: "SettingsScreen"
        when: windowShown

        // The screen goes while the window still renders, and a frame is drawn after it: the
        // software renderer frees a dropped picture's texture only when it draws the next frame.
        function cleanupTestCase() {
            screen.destroy()
            tryVerify(() => screen === null, 20000)
            verify(waitForRendering(root, 20000), "no frame was drawn after the screen went")
        }

        function find(name) {
            const item = findChild(screen, name)
            verify(item !== null, name)
            return item
        }

        function test_stepperStopsAtItsBounds() {
            const minus = find("limitMinus")
            const plus = find("limitPlus")
            const value = find("limitValue")
            Settings.setRecentlyAddedLimit(10)
            mouseClick(minus)
            compare(value.text, "5")
            verify(!minus.enabled)
            mouseClick(minus)
            compare(Settings.recentlyAddedLimit, 5)
            Settings.setRecentlyAddedLimit(95)
            mouseClick(plus)
            compare(value.text, "100")
            verify(!plus.enabled)
            mouseClick(plus)
            compare(Settings.recentlyAddedLimit, 100)
        }

        function test_refreshIsDisabledWhileScanning() {
            const refresh = find("refreshLibrary")
            Settings.addFolder("/music/a")
            SettingsHarness.holdScans(true)
            mouseClick(refresh)
            tryVerify(() => Settings.isScanning, 20000)
            verify(!refresh.enabled)
            compare(find("scanStatus").text, "Scanning 1 directory...")
            mouseClick(refresh) // refused while disabled
            SettingsHarness.holdScans(false)
            tryVerify(() => !Settings.isScanning, 10000)
            verify(refresh.enabled)
            compare(find("scanStatus").text, "Library updated. 3 tracks.")
            Settings.removeFolder("/music/a")
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // The profile block and its own divider stand above the account, only while signed in.
        function test_profileStandsAboveTheAccountOnlyWhileSignedIn() {
            const profile = find("profileSection")
            const divider = find("profileDivider")
            const account = find("accountSection")
            compare(Account.state, "signedOut")
            verify(!profile.visible)
            verify(!divider.visible)

            typeInto(find("emailField"), "ann@example.org")
            typeInto(find("passwordField"), "pw")
            keyClick(Qt.Key_Return)
            tryCompare(Account, "state", "signedIn", 20000)
            verify(profile.visible)
            verify(divider.visible)
            // The profile fills in as its answer arrives; the column lays it out a turn later.
            tryVerify(() => profile.y + profile.height <= divider.y, 5000,
                      "the divider follows the profile")
            tryVerify(() => divider.y < account.y, 5000, "the account follows the divider")

            Account.requestSignOut()
            tryCompare(Account, "state", "signedOut", 20000)
            verify(!profile.visible)
            verify(!divider.visible)
        }

        function test_appIconCellsNameTheirIcon() {
            compare(find("appIcon-magenta").ToolTip.text, "Magenta app icon")
            compare(find("appIcon-black").ToolTip.text, "Black app icon")
        }

        function test_theQuestionTakesFocusAndKeysShowLowerCase() {
            const consoleView = find("updateConsole")
            const transcript = find("transcript")
            mouseClick(find("checkForUpdates"))
            verify(UpdateConsole.isRunning)
            verify(!find("checkForUpdates").enabled)
            SettingsHarness.advance(1000)
            SettingsHarness.findUpdate("1.1")
            SettingsHarness.advance(10000)
            verify(UpdateConsole.awaitingAnswer)
            tryVerify(() => consoleView.activeFocus, 20000)
            keyClick(Qt.Key_Y, Qt.ShiftModifier)
            compare(find("typed").text, "y")

            // The wheel over the console never moves the transcript.
            const before = transcript.contentY
            mouseWheel(consoleView, consoleView.width / 2, consoleView.height / 2, 0, 240)
            mouseWheel(consoleView, consoleView.width / 2, consoleView.height / 2, 0, -240)
            compare(transcript.contentY, before)

            keyClick(Qt.Key_N)
            keyClick(Qt.Key_Return)
            verify(!UpdateConsole.awaitingAnswer)
            SettingsHarness.advance(5000)
            verify(!UpdateConsole.isRunning)
        }
    }
}
