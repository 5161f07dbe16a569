import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "Surfaces"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: clickBehindPanel
        Item {
            width: 200
            height: 100
            property int clicks: 0
            MouseArea {
                anchors.fill: parent
                onClicked: parent.clicks += 1
            }
            PanelSurface {
                anchors.fill: parent
            }
        }
    }

    Component {
        id: squareCard
        CardSurface {
            width: 40
            height: 30
            cornerRadius: 0
        }
    }

    Component {
        id: panel
        PanelSurface {
            width: 60
            height: 40
        }
    }

    function test_click_on_a_panel_reaches_the_item_behind() {
        const item = createTemporaryObject(clickBehindPanel, testCase)
        mouseClick(item, 100, 50)
        compare(item.clicks, 1)
    }

    function test_square_card_keeps_its_border_inside_its_bounds() {
        const card = createTemporaryObject(squareCard, testCase)
        waitForRendering(card)
        const image = grabImage(card)
        compare(image.width, 40)
        compare(image.height, 30)
        for (const [x, y] of [[0, 0], [39, 0], [0, 29], [39, 29], [20, 0], [0, 15], [39, 15], [20, 29]])
            verify(Qt.colorEqual(image.pixel(x, y), Theme.border), `border at ${x},${y}`)
        verify(Qt.colorEqual(image.pixel(1, 1), Theme.cardFill))
        verify(Qt.colorEqual(image.pixel(20, 15), Theme.cardFill))
    }

    function edgePixels(edge) {
        const surface = createTemporaryObject(panel, testCase, { edge: edge })
        waitForRendering(surface)
        const image = grabImage(surface)
        return {
            left: Qt.colorEqual(image.pixel(0, 20), Theme.border),
            right: Qt.colorEqual(image.pixel(59, 20), Theme.border),
            middle: image.pixel(30, 20)
        }
    }

    function test_panel_draws_its_edge_on_the_asked_side_data() {
        return [
            { tag: "none", edge: PanelSurface.Edge.None, left: false, right: false },
            { tag: "leading", edge: PanelSurface.Edge.Leading, left: true, right: false },
            { tag: "trailing", edge: PanelSurface.Edge.Trailing, left: false, right: true },
        ]
    }

    function test_panel_draws_its_edge_on_the_asked_side(data) {
        const pixels = edgePixels(data.edge)
        compare(pixels.left, data.left)
        compare(pixels.right, data.right)
        verify(!Qt.colorEqual(pixels.middle, Theme.border))
        verify(Qt.colorEqual(pixels.middle, Theme.panelGround), `${pixels.middle}`)
    }
}
