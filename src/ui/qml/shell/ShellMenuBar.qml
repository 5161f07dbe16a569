import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The window's own menus. Titles and enabled states come from the menu commands' C++ side;
// the shortcuts live on window-wide actions, so they work while the bar is hidden too.
MenuBar {
    id: bar

    objectName: "ShellMenuBar"

    required property Action quitAction
    required property Action miniPlayerAction
    required property Action findAction
    required property Action nextAction
    required property Action previousAction
    required property Action refreshAction

    /** "Add Folder..." was chosen; the window opens the folder chooser. */
    signal addFolderRequested()

    /** A menu of the bar is open, or the press that closed it is still being handled. */
    readonly property bool holdsPresses: barState.holdsPresses

    MenuBarState { id: barState }

    function titleOf(menu) {
        for (let i = 0; i < bar.count; ++i) {
            const title = bar.itemAt(i)
            if (title && title.menu === menu)
                return title
        }
        return null
    }

    background: Rectangle {
        color: Theme.sheetFill
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }
    delegate: Component {
        MenuBarItem {
            id: menuBarItem
            onPressed: barState.titlePressed()
            onReleased: barState.titleReleased()
            onCanceled: barState.titleReleased()
            contentItem: Text {
                text: menuBarItem.text
                color: Theme.textPrimary
                textFormat: Text.PlainText
            }
            readonly property bool lit: barState.titleLit(
                menuBarItem.hovered, menuBarItem.menu !== null && menuBarItem.menu.visible)
            background: Rectangle {
                color: menuBarItem.lit ? Theme.hoverFill : "transparent"
            }
        }
    }

    component ShellMenu: Menu {
        id: shellMenu
        onAboutToShow: barState.menuShown()
        onClosed: {
            barState.menuClosed()
            const title = bar.titleOf(shellMenu)
            if (title && barState.barStillCountsItOpen(title.hovered)) {
                // The bar still counts open a menu that closed under the pointer on its title,
                // and would open the next title's menu the pointer crosses. A click on the
                // title lets it go; it also gives the title the keys, which go back to where
                // the menu's closing left them.
                const focused = title.Window.activeFocusItem
                title.triggered()
                if (focused)
                    focused.forceActiveFocus()
            }
        }
        background: Rectangle {
            implicitWidth: 240
            color: Theme.sheetFill
            border.color: Theme.divider
            radius: 6
        }
    }

    ShellMenu {
        objectName: "appMenu"
        title: "Vorrata"
        ShellMenuItem { objectName: "quitItem"; action: bar.quitAction }
    }
    ShellMenu {
        objectName: "viewMenu"
        title: "View"
        ShellMenuItem { objectName: "miniPlayerItem"; action: bar.miniPlayerAction }
        ShellMenuItem { objectName: "findItem"; action: bar.findAction }
    }
    ShellMenu {
        objectName: "playbackMenu"
        title: "Playback"
        ShellMenuItem {
            objectName: "playPauseItem"
            text: Commands.playPauseTitle
            hint: "Space"
            onTriggered: Commands.togglePlayPause()
        }
        ShellMenuItem { objectName: "nextItem"; action: bar.nextAction }
        ShellMenuItem { objectName: "previousItem"; action: bar.previousAction }
    }
    ShellMenu {
        objectName: "libraryMenu"
        title: "Library"
        ShellMenuItem {
            objectName: "addFolderItem"
            text: "Add Folder..."
            onTriggered: bar.addFolderRequested()
        }
        ShellMenuItem { objectName: "refreshItem"; action: bar.refreshAction }
        MenuSeparator {}
        ShellMenuItem {
            objectName: "archivedItem"
            text: "Archived Playlists"
            onTriggered: Commands.showArchivedPlaylists()
        }
    }
}
