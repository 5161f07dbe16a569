import QtQuick
import QtQuick.Controls
import Vorrata

// The window's left column: the title, the five fixed destinations, the paired devices, the
// user's playlists (the only part that scrolls) and the settings row. Every rule lives in
// SidebarModel and the objects it holds; this view only lays them out and reports clicks.
PanelSurface {
    id: sidebar

    objectName: "Sidebar"
    edge: PanelSurface.Edge.Trailing

    // The window gives the model, its selection and what a choice and an archive do (the
    // window clears its page path on every choice, the selected row's included).
    property SidebarModel model
    // A Destination; none chosen: -1.
    property int selectionKind: -1
    property string selectionId
    property bool updateAvailable: false
    property var select: function(kind, id) {}
    property var archive: function(id) {}

    readonly property var fixedRows: [
        { kind: Destination.RecentlyPlayed, objectName: "sidebar-recentlyPlayed",
          label: qsTr("HOME"), symbol: "house" },
        { kind: Destination.Artists, objectName: "sidebar-artists",
          label: qsTr("ARTISTS"), symbol: "person" },
        { kind: Destination.Albums, objectName: "sidebar-albums",
          label: qsTr("ALBUMS"), symbol: "record.circle" },
        { kind: Destination.Songs, objectName: "sidebar-songs",
          label: qsTr("SONGS"), symbol: "music.note" },
        { kind: Destination.Wishlist, objectName: "sidebar-wishlist",
          label: qsTr("WISHLIST"), symbol: "heart" }
    ]

    function isSelected(kind, id) {
        return sidebar.selectionKind === kind && (id === "" || sidebar.selectionId === id)
    }

    component Separator: Item {
        width: parent ? parent.width : 0
        height: 13
        Rectangle { x: 8; y: 6; width: parent.width - 16; height: 1; color: Theme.divider }
    }
    component SectionHeader: Item {
        property string title
        signal add()
        width: parent ? parent.width : 0
        height: headerTitle.implicitHeight + 16
        Text {
            id: headerTitle
            x: 8
            y: 14
            text: parent.title
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: Theme.textSecondary
        }
        Icon {
            objectName: "sectionPlus"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: headerTitle.verticalCenter
            name: "plus"
            width: 18
            height: 18
            color: Theme.textSecondary
            TapHandler { onTapped: parent.parent.add() }
        }
    }
    component NameField: Item {
        id: nameRow
        property alias field: input
        property string placeholder
        width: parent ? parent.width : 0
        height: input.implicitHeight + 18
        Icon { x: 8; y: 9; width: 20; height: input.implicitHeight; name: "music.note.list"; size: 14 }
        TextField {
            id: input
            x: 36
            y: 9
            width: nameRow.width - 44
            padding: 0
            background: null
            placeholderText: nameRow.placeholder
            placeholderTextColor: Theme.textSecondary
            color: Theme.textPrimary
            font: Fonts.font(Fonts.BodyMedium)
        }
    }

    NeonText {
        id: title
        x: 16
        text: "Vorrata"
        font: Fonts.wordmark
        glowRadius: 8.8
        glowAlpha: 0.4
        stripsDiacritics: false
    }

    Column {
        id: upper
        x: 8
        y: title.height + 12
        width: sidebar.width - 8

        Repeater {
            model: sidebar.fixedRows
            delegate: SidebarRow {
                required property var modelData
                objectName: modelData.objectName
                selected: sidebar.isSelected(modelData.kind, "")
                onClicked: sidebar.select(modelData.kind, "")
                SidebarLabel {
                    title: Fonts.text(parent.parent.modelData.label, Fonts.TitleMedium)
                    symbol: parent.parent.modelData.symbol
                    lit: parent.parent.light.lit
                    glowRadius: parent.parent.light.glowRadius
                }
            }
        }
        Separator {}
        SectionHeader {
            title: qsTr("Devices")
            onAdd: Qt.callLater(function() { sidebar.select(Destination.Devices, "") })
        }
        Text {
            objectName: "keychainNote"
            visible: sidebar.model.showsKeychainNote
            x: 8
            width: parent.width - 16
            topPadding: 9
            bottomPadding: 9
            text: sidebar.model.keychainNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
        Text {
            visible: sidebar.model.deviceRows.length === 0
            x: 8
            topPadding: 9
            bottomPadding: 9
            text: qsTr("No devices")
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
            color: Theme.textSecondary
        }
        Repeater {
            model: sidebar.model.deviceRows
            delegate: Item {
                id: deviceRow
                required property var modelData
                required property int index
                objectName: "device-" + modelData.id
                width: parent ? parent.width : 0
                height: deviceFrame.height

                SidebarRow {
                    id: deviceFrame
                    selected: sidebar.isSelected(Destination.Device, deviceRow.modelData.id)
                    onClicked: sidebar.select(Destination.Device, deviceRow.modelData.id)
                    Item {
                        width: parent.width
                        height: deviceLabel.implicitHeight
                        SidebarLabel {
                            id: deviceLabel
                            width: parent.width - (note.visible ? note.implicitWidth + 6 : 0)
                            title: deviceRow.modelData.name
                            symbol: "iphone.gen3"
                            font: Fonts.font(Fonts.BodyMedium)
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            lit: deviceFrame.light.lit
                            glowRadius: deviceFrame.light.glowRadius
                        }
                        Text {
                            id: note
                            objectName: "notPaired"
                            visible: deviceRow.modelData.notPaired
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("not paired")
                            textFormat: Text.PlainText
                            font: Fonts.font(Fonts.BodySmall)
                            color: Theme.textSecondary
                        }
                    }
                }
                SidebarDragSource {
                    dragState: sidebar.model.drag
                    section: SidebarDragState.Devices
                    itemId: deviceRow.modelData.id
                }
                SidebarDropTarget {
                    anchors.fill: parent
                    dragState: sidebar.model.drag
                    section: SidebarDragState.Devices
                    index: deviceRow.index
                    onCommitted: (at) => sidebar.model.drag.commitDeviceDrop(at)
                }
            }
        }
        SidebarDropTarget {
            visible: sidebar.model.deviceRows.length > 0
            width: parent.width
            height: visible ? 6 : 0
            dragState: sidebar.model.drag
            section: SidebarDragState.Devices
            index: sidebar.model.deviceRows.length
            isRow: false
            onCommitted: (at) => sidebar.model.drag.commitDeviceDrop(at)
        }
        Separator {}
        SectionHeader {
            objectName: "playlistsHeader"
            title: qsTr("Playlists")
            onAdd: sidebar.model.editor.beginNewPlaylist()
        }
    }

    ListView {
        id: playlists
        objectName: "playlistList"
        x: 8
        y: upper.y + upper.height
        width: sidebar.width - 8
        height: sidebar.height - y - settingsBlock.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}
        model: sidebar.model.playlistRows

        header: NameField {
            id: newField
            objectName: "newPlaylistField"
            visible: sidebar.model.editor.creating
            height: visible ? implicitHeight : 0
            implicitHeight: field.implicitHeight + 18
            placeholder: qsTr("New Playlist")
            field.text: sidebar.model.editor.newName
            field.onTextEdited: sidebar.model.editor.newName = field.text
            field.onAccepted: sidebar.model.editor.commitNewPlaylist()
            field.Keys.onEscapePressed: sidebar.model.editor.cancelNewPlaylist()
            field.onActiveFocusChanged: if (!field.activeFocus)
                sidebar.model.editor.newPlaylistFocusLost(Qt.application.state === Qt.ApplicationActive)
            Connections {
                target: sidebar.model.editor
                function onFocusRequested() {
                    if (sidebar.model.editor.creating)
                        newField.field.forceActiveFocus()
                }
            }
        }
        delegate: Item {
            id: playlistRow
            required property var modelData
            required property int index
            objectName: "playlist-" + modelData.id
            width: playlists.width
            height: renaming ? renameField.height : row.height
            readonly property bool renaming: sidebar.model.editor.renamingId === modelData.id

            SidebarRow {
                id: row
                visible: !playlistRow.renaming
                selected: sidebar.isSelected(Destination.Playlist, playlistRow.modelData.id)
                onClicked: sidebar.select(Destination.Playlist, playlistRow.modelData.id)
                onRightClicked: (at) => {
                    const entries = sidebar.model.editor.menuEntries(playlistRow.modelData.id,
                                                                     playlistRow.modelData.name)
                    if (entries.length === 0)
                        return
                    NeonContextMenu.model.present([
                        { title: entries[0].title, action: function() {
                            sidebar.model.editor.chooseMenuEntry(playlistRow.modelData.id, playlistRow.modelData.name, 0) } },
                        { title: entries[1].title, action: function() {
                            sidebar.archive(playlistRow.modelData.id) } }
                    ], at)
                }
                SidebarLabel {
                    title: playlistRow.modelData.name
                    symbol: "music.note.list"
                    font: Fonts.font(Fonts.BodyMedium)
                    lit: row.light.lit
                    glowRadius: row.light.glowRadius
                }
            }
            SidebarDragSource {
                visible: !playlistRow.renaming
                dragState: sidebar.model.drag
                section: SidebarDragState.Playlists
                itemId: playlistRow.modelData.id
                flickable: playlists
            }
            NameField {
                id: renameField
                visible: playlistRow.renaming
                placeholder: qsTr("Playlist name")
                field.text: sidebar.model.editor.renameText
                field.onTextEdited: sidebar.model.editor.renameText = field.text
                field.onAccepted: sidebar.model.editor.commitRename(playlistRow.modelData.name)
                field.Keys.onEscapePressed: sidebar.model.editor.cancelRename()
                field.onActiveFocusChanged: if (!field.activeFocus)
                    sidebar.model.editor.renameFocusLost(playlistRow.modelData.id,
                                                         Qt.application.state === Qt.ApplicationActive)
                Connections {
                    target: sidebar.model.editor
                    function onFocusRequested() {
                        if (playlistRow.renaming)
                            renameField.field.forceActiveFocus()
                    }
                }
            }
            SidebarDropTarget {
                anchors.fill: parent
                dragState: sidebar.model.drag
                section: SidebarDragState.Playlists
                index: playlistRow.index
                playlistId: playlistRow.modelData.id
                onCommitted: (at) => sidebar.model.drag.commitPlaylistDrop(at, sidebar.model.playlistIds)
            }
        }
        footer: SidebarDropTarget {
            width: playlists.width
            height: 6
            dragState: sidebar.model.drag
            section: SidebarDragState.Playlists
            index: playlists.count
            isRow: false
            onCommitted: (at) => sidebar.model.drag.commitPlaylistDrop(at, sidebar.model.playlistIds)
        }
    }

    Column {
        id: settingsBlock
        x: 8
        width: sidebar.width - 8
        anchors.bottom: parent.bottom
        Separator {}
        SidebarRow {
            id: settingsRow
            objectName: "sidebar-settings"
            selected: sidebar.isSelected(Destination.Settings, "")
            attention: sidebar.updateAvailable
            onClicked: sidebar.select(Destination.Settings, "")
            SidebarLabel {
                title: Fonts.text(qsTr("SETTINGS"), Fonts.TitleMedium)
                symbol: "gearshape"
                lit: settingsRow.light.lit
                glowRadius: settingsRow.light.glowRadius
                breathing: settingsRow.light.breathing
            }
        }
    }
}
