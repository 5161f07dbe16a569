import QtQuick
import QtTest
import Vorrata

TestCase {
    id: testCase
    name: "NeonContextMenu"
    width: 600
    height: 400
    visible: true
    when: windowShown

    property var ran: []

    // What a view's right-click does: the window's menu with the view's entries at the point.
    component RightClicks: MouseArea {
        property var entries: function() { return [] }
        acceptedButtons: Qt.RightButton
        onPressed: mouse => NeonContextMenu.model.present(entries(), mapToItem(null, mouse.x, mouse.y))
    }

    Component {
        id: scene
        Item {
            id: page
            width: testCase.width
            height: testCase.height
            property int leftClicks: 0
            property int escapes: 0
            property alias host: host

            Item {
                id: focused
                focus: true
                Keys.onEscapePressed: page.escapes += 1
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.leftClicks += 1
            }
            RightClicks {
                anchors.fill: parent
                entries: function() {
                    return [
                        { title: "Play", action: function() { testCase.ran.push("play") } },
                        { separator: true },
                        { title: "Add to", submenu: [
                            { title: "Mix", action: function() { testCase.ran.push("mix") } } ] },
                        { title: "Remove", enabled: false,
                          action: function() { testCase.ran.push("remove") } },
                    ]
                }
            }
            NeonContextMenuHost {
                id: host
            }
        }
    }

    // The window's host sits below a bar, as the main window's sits below its menu bar.
    Component {
        id: offsetScene
        Item {
            id: framed
            width: testCase.width
            height: testCase.height
            property alias host: lowered
            RightClicks {
                anchors.fill: parent
                entries: function() { return [{ title: "Play", action: function() {} }] }
            }
            Item {
                y: 40
                width: parent.width
                height: parent.height - 40
                NeonContextMenuHost {
                    id: lowered
                }
            }
        }
    }

    function init() {
        ran = []
        NeonContextMenu.model.close() // the window's one menu outlives each test's page
    }

    function openAt(page, x, y) {
        mouseClick(page, x, y, Qt.RightButton)
        verify(page.host.model.isPresented)
        const panel = findChild(page.host, "menuPanel")
        verify(panel)
        return panel
    }

    function test_a_menu_near_the_right_edge_sits_flush_right() {
        const page = createTemporaryObject(scene, testCase)
        const panel = openAt(page, 590, 20)
        compare(panel.width, 230)
        const corner = panel.mapToItem(page, 0, 0)
        compare(corner.x, 600 - 230)
        compare(corner.y, 20)
    }

    function test_escape_is_taken_only_while_the_menu_is_open() {
        const page = createTemporaryObject(scene, testCase)
        verify(!page.host.model.isDrawn)
        openAt(page, 50, 50)
        verify(page.host.model.isDrawn) // the model takes Escape while the host draws it
        keyClick(Qt.Key_Escape)
        verify(!page.host.model.isPresented)
        verify(!page.host.model.isDrawn)
        compare(page.escapes, 0)
        keyClick(Qt.Key_Escape)
        compare(page.escapes, 1)
    }

    function test_an_outside_click_closes_without_clicking_through() {
        const page = createTemporaryObject(scene, testCase)
        openAt(page, 50, 50)
        mouseClick(page, 500, 350)
        verify(!page.host.model.isPresented)
        compare(page.leftClicks, 0)
        mouseClick(page, 500, 350)
        compare(page.leftClicks, 1) // and the catcher let the left click through
    }

    function test_the_third_rows_submenu_opens_at_43_and_its_action_closes_all() {
        const page = createTemporaryObject(scene, testCase)
        const panel = openAt(page, 50, 50)
        mouseMove(findChild(panel, "row2"), 20, 10)
        const submenu = findChild(panel, "submenu")
        tryVerify(() => submenu.item !== null, 20000)
        compare(submenu.x, 224)
        compare(submenu.y, 43)
        mouseClick(findChild(submenu.item, "row0"), 20, 10)
        compare(ran, ["mix"])
        verify(!page.host.model.isPresented)
    }

    function test_a_disabled_row_ignores_clicks_but_closes_the_submenu() {
        const page = createTemporaryObject(scene, testCase)
        const panel = openAt(page, 50, 50)
        mouseMove(findChild(panel, "row2"), 20, 10)
        compare(panel.openSubmenu, 2)
        const disabled = findChild(panel, "row3")
        mouseMove(disabled, 20, 10)
        compare(panel.openSubmenu, -1)
        verify(!disabled.lit)
        mouseClick(disabled, 20, 10)
        compare(ran, [])
        verify(page.host.model.isPresented)
    }

    function test_an_action_runs_then_the_menu_closes() {
        const page = createTemporaryObject(scene, testCase)
        const panel = openAt(page, 50, 50)
        mouseClick(findChild(panel, "row0"), 20, 10)
        compare(ran, ["play"])
        verify(!page.host.model.isPresented)
    }

    function test_a_host_below_a_bar_puts_the_panel_at_the_pointer_and_inside_itself() {
        const page = createTemporaryObject(offsetScene, testCase)
        const panel = openAt(page, 100, 120)
        const corner = panel.mapToItem(page, 0, 0)
        compare(corner.x, 100)
        compare(corner.y, 120)
        // Near the bottom the panel moves up to the host's bottom edge, the window's too.
        mouseClick(page, 5, 200) // on the host: closes the first
        const low = openAt(page, 100, 395)
        compare(low.mapToItem(page, 0, low.height).y, 400)
    }
}
