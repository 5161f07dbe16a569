import QtQuick
import Vorrata
import Vorrata.App

// Stands for a screen, page, dialog or card not built yet: its name and what it was given.
// The unavailable states and the Settings folders are real, as they are all there is to do.
Item {
    id: placeholder

    property string name
    property string detail

    objectName: name

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 10

        Text {
            text: placeholder.name === "LibraryUnavailable" ? "Library unavailable"
                : placeholder.name === "PlaylistUnavailable" ? "Playlist unavailable"
                : placeholder.name
            color: "#E0E0E8"
            font.pixelSize: 22
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            text: placeholder.name === "LibraryUnavailable" ? WindowState.unavailableMessage
                : placeholder.name === "PlaylistUnavailable" ? "This playlist was archived or removed."
                : placeholder.detail
            visible: text.length > 0
            color: "#9090A0"
            font.pixelSize: 14
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }

        Row {
            visible: placeholder.name === "LibraryUnavailable"
            spacing: 16
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                objectName: "addMusicFolder"
                text: "Add a music folder"
                color: "#FF3CF0"
                font.pixelSize: 14
                textFormat: Text.PlainText
                TapHandler { onTapped: WindowState.selectNamed("settings", "") }
            }
            Text {
                objectName: "retry"
                text: "Retry"
                color: "#FF3CF0"
                font.pixelSize: 14
                textFormat: Text.PlainText
                TapHandler { onTapped: Library.startReload() }
            }
        }

        Repeater {
            model: placeholder.name === "SettingsScreen" ? Settings.folders : []
            delegate: Text {
                required property string modelData
                text: modelData
                color: "#C0C0CC"
                font.pixelSize: 13
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                width: parent.width
            }
        }

        Text {
            visible: placeholder.name === "SettingsScreen"
            text: Settings.scanProgress
            color: "#9090A0"
            font.pixelSize: 13
            textFormat: Text.PlainText
            width: parent.width
        }
    }
}
