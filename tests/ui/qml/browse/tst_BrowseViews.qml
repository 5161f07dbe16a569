import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "BrowseViews"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: rowComponent
        TrackRow {
            width: 400
            number: "1"
            title: "<b>x</b><img src=\"x.png\">"
            duration: "3:05"
            property var kinds: []
            onClicked: (kind) => kinds.push(kind)
        }
    }
    Component {
        id: cellComponent
        Item {
            width: 400
            height: 300
            property alias first: first
            property alias second: second
            property int firstClicks: 0
            property int secondClicks: 0
            HoverCell {
                id: first
                x: 0
                faceWidth: 100
                faceHeight: 100
                onClicked: parent.firstClicks++
            }
            HoverCell {
                id: second
                x: 100 + 12 // the grid's pitch: w + 12
                faceWidth: 100
                faceHeight: 100
                onClicked: parent.secondClicks++
            }
        }
    }
    Component {
        id: headerComponent
        DetailHeader {
            width: 600
            title: "T"
            subtitle: "S"
            artSize: 100
            property int doubles: 0
            onArtDoubleClicked: doubles++
        }
    }
    Component {
        id: shelfPageComponent
        Flickable {
            width: 500
            height: 300
            contentHeight: 2000
            property alias shelf: shelf
            Shelf {
                id: shelf
                width: 500
                title: "Recently Added"
                rowHeight: 120
                model: 12
                delegate: HoverCell { faceWidth: 100; faceHeight: 100 }
            }
        }
    }

    Component {
        id: barComponent
        // The bar over an owner of its state, as a screen's model owns it: the bar asks, the
        // owner changes, and the bar shows what the owner holds.
        CollapsibleSearchBar {
            id: ownedBar
            property QtObject owner: QtObject {
                property string text
                property bool expanded
            }
            placeholder: "Search"
            text: owner.text
            expanded: owner.expanded
            onTextEdited: text => owner.text = text
            onExpandRequested: owner.expanded = true
            onCollapseRequested: {
                owner.text = ""
                owner.expanded = false
            }
        }
    }
    Component {
        id: fieldComponent
        SearchField { width: 300; placeholder: "Search playlists..." }
    }

    // The shelf's range includes its 16-point margins at both ends; a classic wheel walks
    // all of it, 1.5 times three 20-point lines a notch, and at the start a turn back is the
    // page's. (Which item takes the turn after a pause at the far end depends on when Qt ends
    // the wheel movement, which a busy machine moves: the rule itself is tested in C++.)
    function test_a_wheel_walks_the_whole_shelf_then_the_page() {
        const page = createTemporaryObject(shelfPageComponent, testCase)
        const row = findChild(page.shelf, "shelfRow")
        tryCompare(row, "contentX", -16, 20000)
        page.contentY = 20
        mouseWheel(row, 100, 60, 0, 120) // back, at the start: the page's
        tryVerify(() => page.contentY < 20, 20000)
        page.contentY = 0
        compare(row.contentX, -16)
        mouseWheel(row, 100, 60, 0, -120)
        compare(row.contentX, -16 + 90)
        compare(page.contentY, 0)
        const end = row.originX + row.contentWidth + 16 - row.width
        for (let i = 0; i < 40 && row.contentX < end - 0.01; ++i)
            mouseWheel(row, 100, 60, 0, -120)
        fuzzyCompare(row.contentX, end, 0.01)
        compare(page.contentY, 0)
    }

    function test_clickKinds() {
        const row = createTemporaryObject(rowComponent, testCase)
        // (QtTest spaces synthetic clicks beyond the double-click interval, so a row sees
        // single clicks here; the tap count's rule is checked through clickKindFor.)
        mouseClick(row, 200, row.height / 2)
        compare(row.kinds, [BrowseRules.Single])
        // The modifiers held at delivery decide (the row reads the application's, which a
        // synthetic click does not set), Ctrl standing for Command.
        compare(BrowseRules.clickKindFor(Qt.ControlModifier | Qt.ShiftModifier, 2), BrowseRules.Command)
        compare(BrowseRules.clickKindFor(Qt.ShiftModifier, 2), BrowseRules.Shift)
        compare(BrowseRules.clickKindFor(Qt.NoModifier, 2), BrowseRules.Double)
        const title = findChild(row, "titleText")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "<b>x</b><img src=\"x.png\">")
    }

    function test_hitMarginsTile() {
        const cells = createTemporaryObject(cellComponent, testCase)
        // 3 points left of the first face lies in its 6 point margin.
        mouseMove(cells, 3, 50)
        verify(cells.first.hovered)
        mouseClick(cells, 3, 50)
        compare(cells.firstClicks, 1)
        // Between the two faces (x 106 ... 118 of the container) every point is a hit.
        mouseClick(cells, 111, 50)
        mouseClick(cells, 112, 50)
        compare(cells.firstClicks + cells.secondClicks, 3)
        mouseMove(cells, 300, 250)
        verify(!cells.first.hovered && !cells.second.hovered)
    }

    function test_headerButtonsOnlyWithTheirActions() {
        const header = createTemporaryObject(headerComponent, testCase)
        compare(findChild(header, "buttonRow").visible, false)
        header.hasShare = true
        compare(findChild(header, "buttonRow").visible, true)
        compare(findChild(header, "shareButton").visible, true)
        compare(findChild(header, "playButton").visible, false)
        compare(findChild(header, "secondaryLine").visible, false)
        header.secondary = "Café"
        compare(findChild(header, "secondaryLine").text, "CAFE")

        header.hasArtDoubleClick = true
        header.shape = ArtworkPicture.Circle
        const art = findChild(header, "headerArt")
        // The circle's corners are outside its hit shape; the square's are inside.
        verify(!BrowseRules.insideCircle(3, 3, 100))
        verify(BrowseRules.insideCircle(50, 50, 100))
        verify(BrowseRules.insideCircle(50, 0, 100))
    }

    function test_searchFieldAndBarKeys() {
        const field = createTemporaryObject(fieldComponent, testCase)
        const clear = findChild(field, "clearButton")
        compare(clear.visible, false)
        field.text = "b"
        compare(clear.visible, true)
        mouseClick(clear)
        compare(field.text, "")
        compare(clear.visible, false)

        const bar = createTemporaryObject(barComponent, testCase)
        compare(bar.expanded, false)
        mouseClick(findChild(bar, "searchButton"))
        compare(bar.expanded, true)
        tryCompare(bar, "width", 260, 20000)
        const input = findChild(bar, "searchBarField")
        tryVerify(() => input.activeFocus, 20000)
        keyClick(Qt.Key_B)
        compare(bar.text, "b")
        const barClear = findChild(bar, "searchBarClear")
        mouseClick(barClear)
        compare(bar.text, "")
        compare(bar.expanded, true)
        keyClick(Qt.Key_L)
        input.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(bar.text, "")
        compare(bar.expanded, false)
        // Closed, the bar is the button's width at once, and the owner opens it again.
        compare(bar.width, findChild(bar, "searchButton").width)
        bar.owner.expanded = true
        compare(bar.expanded, true)
        tryVerify(() => input.activeFocus, 20000)
    }

    function test_countLines() {
        compare(BrowseRules.countText(1, "playlist"), "1 playlist")
        compare(BrowseRules.countText(0, "playlist"), "0 playlists")
        compare(BrowseRules.countText(2, "album"), "2 albums")
    }
}
