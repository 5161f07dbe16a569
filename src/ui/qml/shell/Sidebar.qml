import QtQuick
import Vorrata
import Vorrata.App

// Stands for the sidebar: the fixed screens, each selecting itself.
Rectangle {
    id: sidebar

    objectName: "Sidebar"
    color: "#08080C"

    readonly property var items: [
        { kind: "recentlyPlayed", label: "Home" },
        { kind: "artists", label: "Artists" },
        { kind: "albums", label: "Albums" },
        { kind: "songs", label: "Songs" },
        { kind: "wishlist", label: "Wishlist" },
        { kind: "devices", label: "Devices" },
        { kind: "settings", label: "Settings" },
        { kind: "archived", label: "Archived Playlists" }
    ]

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        Text {
            text: "Sidebar"
            color: "#808090"
            font.pixelSize: 11
            textFormat: Text.PlainText
        }

        Repeater {
            model: sidebar.items
            delegate: Text {
                required property var modelData
                objectName: "sidebar-" + modelData.kind
                text: modelData.label
                color: WindowState.selectionKind === modelData.kind ? "#FF3CF0" : "#E0E0E8"
                font.pixelSize: 15
                textFormat: Text.PlainText
                width: parent.width

                TapHandler {
                    onTapped: WindowState.selectNamed(parent.modelData.kind, "")
                }
            }
        }
    }
}
