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
            contentItem: Text {
                text: menuBarItem.text
                color: Theme.textPrimary
                textFormat: Text.PlainText
            }
            background: Rectangle {
                color: menuBarItem.highlighted ? Theme.hoverFill : "transparent"
            }
        }
    }

    component ShellMenu: Menu {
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
