import QtQuick
import QtTest
import Vorrata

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
        popup.close()
        tryCompare(popup, "visible", false)
    }
}
