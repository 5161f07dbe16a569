import QtQuick
import QtTest
import Vorrata
import Vorrata.App
import Vorrata.Test

// The account block over a real account model against the fake service: keys, clicks, links.
Item {
    id: root
    width: 700
    height: 900

    AccountSettingsSection {
        id: section
        width: 600
    }

    TestCase {
        name: "AccountSection"
        when: windowShown

        function find(name) {
            const item = findChild(section, name)
            verify(item !== null, name)
            return item
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_1_returnSubmitsOnlyFromThePassword() {
            const email = find("emailField")
            const password = find("passwordField")
            typeInto(email, "ann@example.org")
            typeInto(password, "pw")
            email.forceActiveFocus()
            keyClick(Qt.Key_Return)
            wait(100)
            compare(SettingsHarness.signInRequests(), 0)
            compare(Account.state, "signedOut")

            // The answer waits until the clicks below have landed, however slow the machine.
            SettingsHarness.holdSignIn()
            password.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(Account, "state", "working", 20000)
            tryVerify(() => SettingsHarness.signInRequests() === 1, 20000)
            // Clicks and Return do nothing while the first sign-in runs.
            mouseClick(find("signInButton"))
            keyClick(Qt.Key_Return)
            compare(find("signInButton").opacity, 1)
            compare(Account.state, "working")
            SettingsHarness.releaseSignIn()
            tryVerify(() => Account.state !== "working", 20000)
            wait(200)
            compare(SettingsHarness.signInRequests(), 1)
        }

        function test_2_linksOpenJoinAndForgot() {
            Account.requestSignOut()
            tryCompare(Account, "state", "signedOut", 20000)
            mouseClick(find("joinLink"))
            mouseClick(find("forgotLink"))
            const pages = SettingsHarness.openedPages()
            compare(pages.length, 2)
            verify(pages[0].endsWith("/join"), pages[0])
            verify(pages[1].endsWith("/forgot"), pages[1])
        }
    }
}
