import QtQuick
import Vorrata

// The context menu, open, for screenshots: actions, separators, a disabled row and an open
// submenu, over a plain page.
Item {
    id: page

    width: 1360
    height: 740

    Rectangle {
        color: Theme.background
        anchors.fill: parent
    }
    Text {
        x: 24
        y: 24
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font: Fonts.font(Fonts.LabelLarge)
        text: "Right-click menu of a song row"
    }
    NeonContextMenuHost {
        id: host
    }
    // The window's menu exists once the page is in the window.
    readonly property var menu: NeonContextMenu.model
    onMenuChanged: {
        if (!menu)
            return
        menu.present([
            { title: "Play", action: function() {} },
            { title: "Play Next", action: function() {} },
            { separator: true },
            { title: "Add to Playlist", submenu: [
                { title: "Summer Mix", action: function() {} },
                { title: "Late Night <b>Drive</b>", action: function() {} },
                { separator: true },
                { title: "New Playlist…", action: function() {} } ] },
            { title: "Show in Files", enabled: false, action: function() {} },
            { separator: true },
            { title: "Remove from Library", action: function() {} },
        ], Qt.point(180, 90))
        host.panel.openSubmenu = 3
    }
}
