import QtQuick
import QtTest
import Vorrata
import Vorrata.Test
import "../DialogContrast.js" as Contrast

TestCase {
    id: testCase
    name: "Devices"
    width: 1100
    height: 760
    visible: true
    when: windowShown

    Component {
        id: stageComponent
        DevicesStage {}
    }
    Component {
        id: pageComponent
        DeviceSettingsScreen {
            width: 1100
            height: 760
        }
    }
    Component {
        id: devicesComponent
        DevicesScreen {
            width: 1100
            height: 760
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }
    Component {
        id: focusSink
        Item { width: 10; height: 10; activeFocusOnTab: true }
    }

    function makePage(deviceId) {
        const stage = createTemporaryObject(stageComponent, testCase)
        const page = createTemporaryObject(pageComponent, testCase,
                                           { devices: stage.devices, deviceId: deviceId })
        tryCompare(page.model, "deviceName", "Alpha", 20000)
        return { stage: stage, page: page }
    }

    function typeName(page, text) {
        const field = findChild(page, "deviceNameField")
        verify(field)
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus, 20000)
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
        return field
    }

    function test_returnAndFocusLossCommitTheName_data() {
        return [{ tag: "return", byReturn: true, typed: "  Kim ", stored: "Kim" },
                { tag: "focus loss", byReturn: false, typed: "Lee", stored: "Lee" }]
    }

    function test_returnAndFocusLossCommitTheName(data) {
        const made = makePage("A")
        const field = typeName(made.page, data.typed)
        if (data.byReturn) {
            keyClick(Qt.Key_Return)
        } else {
            const sink = createTemporaryObject(focusSink, testCase)
            sink.forceActiveFocus()
            tryVerify(() => !field.activeFocus, 20000)
        }
        tryCompare(made.page.model, "deviceName", data.stored, 20000)
        compare(made.stage.sql("SELECT name FROM devices WHERE id = 'A'"), data.stored)
        compare(field.text, data.stored)
    }

    function test_aTabPressSavesNothingAndAChipSaves() {
        const made = makePage("A")
        const page = made.page
        verify(findChild(page, "scopeCard").visible)
        mouseClick(findChild(page, "scopeTab2"))
        compare(page.model.activeTab, 2)
        compare(findChild(page, "scopeSearch").placeholder, "Search albums...")
        wait(50)
        compare(made.stage.sql("SELECT count(*) FROM library_edits"), "0")

        const chip = findChild(page, "bitrateChip192")
        verify(chip && chip.visible)
        mouseClick(chip)
        tryCompare(page.model, "bitrate", 192, 20000)
        tryVerify(() => made.stage.sql(
                      "SELECT convertLossless || '/' || convertBitrate FROM devices WHERE id = 'A'")
                  === "1/192", 20000)
        compare(page.model.summaryLine, "Nothing selected - 192 AAC")
    }

    function test_removeQuestion_data() {
        return [{ tag: "Cancel", answer: "cancelRemoveButton", gone: false },
                { tag: "Escape", answer: "", gone: false },
                { tag: "Remove", answer: "confirmRemoveButton", gone: true }]
    }

    function test_removeQuestion(data) {
        const made = makePage("A")
        const page = made.page
        const back = createTemporaryObject(spyComponent, testCase,
                                           { target: page, signalName: "back" })
        mouseClick(findChild(page, "removeDeviceButton"))
        const dialog = page.removeDialog
        tryVerify(() => dialog.opened, 20000)
        compare(dialog.header.text, "Remove Alpha?")
        // On the dialogs' dark ground every text reads at 4.5 to 1 at least.
        const checked = {}
        const faults = Contrast.unreadable(dialog, Theme.contrastRatio, Theme.background, 4.5,
                                           checked)
        verify(checked.count >= 4, checked.count + " texts read")
        verify(faults.length === 0, faults.join("; "))
        if (data.answer.length > 0)
            mouseClick(findChild(dialog.footer, data.answer))
        else
            keyClick(Qt.Key_Escape)
        tryVerify(() => !dialog.visible, 20000)
        if (data.gone) {
            back.wait(20000)
            compare(made.stage.sql("SELECT count(*) FROM devices WHERE id = 'A'"), "0")
        } else {
            wait(50)
            compare(back.count, 0)
            compare(made.stage.sql("SELECT count(*) FROM devices WHERE id = 'A'"), "1")
        }
    }

    function test_aPairedPhoneOpensItsPageOnce() {
        const stage = createTemporaryObject(stageComponent, testCase)
        const screen = createTemporaryObject(devicesComponent, testCase, { devices: stage.devices })
        const chosen = createTemporaryObject(spyComponent, testCase,
                                             { target: screen, signalName: "selectDevice" })
        stage.pair("C", "Cleo's Phone")
        chosen.wait(20000)
        compare(chosen.signalArguments[0][0], "C")
        compare(stage.devices.justPairedDeviceId, "")
        // A phone already listed registering again opens nothing.
        stage.pair("C", "Cleo's Phone")
        wait(100)
        compare(chosen.count, 1)
    }
}
