import QtQuick
import QtTest
import Vorrata
import "../DialogContrast.js" as Contrast

TestCase {
    id: testCase
    name: "PlaylistPage"
    width: 1000
    height: 900
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        PlaylistPage {
            width: 1000
            height: 900
        }
    }

    // The sheet comes through a loader inside a popup: the popup must take the sheet's size,
    // or the sheet shrinks to nothing and its controls spill over the page undrawn behind.
    function test_theDetailsSheetKeepsItsSize() {
        const page = createTemporaryObject(pageComponent, testCase)
        page.openDetails(true)
        const popup = findChild(page, "detailsSheet")
        tryCompare(popup, "opened", true)
        compare(popup.width, 520)
        compare(popup.height, 780)
        compare(popup.contentItem.item.width, 520)
        compare(popup.contentItem.item.height, 780)
        // The tag entry's placeholder, and every text of the sheet readable on its ground.
        compare(findChild(popup.contentItem.item, "tagPlaceholder").text, "Add tag")
        const checked = {}
        const faults = Contrast.unreadable(popup, Theme.contrastRatio, Theme.background, 4.5,
                                           checked)
        verify(checked.count >= 4, checked.count + " texts read")
        verify(faults.length === 0, faults.join("; "))
        popup.close()
        tryCompare(popup, "visible", false)
    }
}
