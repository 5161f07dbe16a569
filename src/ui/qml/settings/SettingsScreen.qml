import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Vorrata
import Vorrata.App

// The Settings screen: one scrolling column of sections under a glowing title. Every rule it
// shows comes from SettingsRules and the models; the view only draws and forwards clicks.
Item {
    id: screen

    objectName: "SettingsScreen"

    readonly property color light: Theme.textPrimary
    readonly property color dim: Theme.textSecondary
    readonly property color hairline: Theme.border
    readonly property color accent: Env.accentColor

    component SectionHeader: Text {
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.TitleLarge)
        color: screen.light
    }
    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.sectionDivider
    }
    component Caption: Text {
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.BodyMedium)
        color: screen.dim
        wrapMode: Text.Wrap
    }
    component SettingSwitch: AccentSwitchToggle {
        id: row
        property string title
        property string detail
        width: parent ? parent.width : 0
        Column {
            width: parent.width
            Text {
                text: row.title
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.BodyLarge)
                color: screen.light
            }
            Caption {
                width: parent.width
                text: row.detail
            }
        }
    }
    component CapsuleButton: Item {
        id: button
        property string symbol
        property string label
        property bool filled
        property bool busy
        signal clicked()
        implicitWidth: content.implicitWidth + 28
        implicitHeight: content.implicitHeight + 12
        opacity: SettingsRules.capsuleOpacity(enabled, busy)
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: button.filled ? screen.accent : "transparent"
            border.width: button.filled ? 0 : 1
            border.color: screen.hairline
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            // The small indeterminate indicator, in the label's colour.
            Shape {
                id: spinner
                objectName: "busyIndicator"
                visible: button.busy
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                ShapePath {
                    strokeColor: button.filled ? Theme.onAccent : screen.light
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 7
                        centerY: 7
                        radiusX: 6
                        radiusY: 6
                        startAngle: 0
                        sweepAngle: 270
                    }
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: spinner.visible
                }
            }
            Icon {
                visible: !button.busy && button.symbol.length > 0
                name: button.symbol
                size: 14
                color: button.filled ? Theme.onAccent : screen.light
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.label
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.LabelLarge)
                color: button.filled ? Theme.onAccent : screen.light
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: button.enabled
            onClicked: button.clicked()
        }
    }
    component StepButton: Item {
        id: step
        property string symbol
        signal clicked()
        width: 28
        height: 28
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.fieldFill
        }
        Icon {
            anchors.centerIn: parent
            name: step.symbol
            size: 13
            color: step.enabled ? screen.light : screen.dim
            opacity: step.enabled ? 1 : 0.4
        }
        MouseArea {
            anchors.fill: parent
            enabled: step.enabled
            onClicked: step.clicked()
        }
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 24
        spacing: 24

        NeonText {
            x: 24
            text: "Settings"
            role: Fonts.HeadlineLarge
        }

        Flickable {
            id: scroller
            objectName: "settingsScroll"
            width: parent.width
            height: parent.height - y
            contentWidth: width
            contentHeight: body.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: OverlayScrollBar {}

            Column {
                id: body
                x: 24
                width: scroller.width - 48
                spacing: 24

                // Library
                Column {
                    objectName: "librarySection"
                    width: parent.width
                    spacing: 12
                    SectionHeader { text: "LIBRARY" }
                    SectionHeader { text: "Music Directories" }
                    Repeater {
                        model: Settings.folders
                        delegate: Item {
                            required property string modelData
                            // A folder away says so under its path, and where its songs are.
                            readonly property string note: Settings.folderNotes[modelData] || ""
                            width: parent.width
                            height: folderPath.implicitHeight + 8 +
                                    (note !== "" ? folderNote.implicitHeight : 0)
                            enabled: Settings.canStore
                            opacity: SettingsRules.storedOpacity(Settings.canStore)
                            Icon {
                                id: folderIcon
                                name: "folder.fill"
                                color: screen.accent
                                anchors.verticalCenter: folderPath.verticalCenter
                            }
                            Text {
                                id: folderPath
                                anchors.left: folderIcon.right
                                anchors.leftMargin: 8
                                anchors.right: removeFolder.left
                                anchors.rightMargin: 8
                                anchors.top: parent.top
                                anchors.topMargin: 4
                                text: modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font: Fonts.font(Fonts.BodyMedium)
                                color: screen.light
                            }
                            Caption {
                                id: folderNote
                                objectName: "folderNote"
                                anchors.left: folderPath.left
                                anchors.right: folderPath.right
                                anchors.top: folderPath.bottom
                                visible: text !== ""
                                text: parent.note
                            }
                            Icon {
                                id: removeFolder
                                name: "xmark"
                                color: Theme.danger
                                anchors.right: parent.right
                                anchors.verticalCenter: folderPath.verticalCenter
                                objectName: "removeFolder"
                                TapHandler { onTapped: Settings.askToRemoveFolder(modelData) }
                            }
                        }
                    }
                    Row {
                        spacing: 12
                        enabled: Settings.canStore
                        CapsuleButton {
                            objectName: "addDirectory"
                            symbol: "plus"
                            label: "Add Directory"
                            onClicked: FolderChooser.open()
                        }
                        CapsuleButton {
                            objectName: "refreshLibrary"
                            symbol: "arrow.clockwise"
                            label: SettingsRules.refreshLabel(Settings.isScanning)
                            busy: Settings.isScanning
                            filled: true
                            enabled: !Settings.isScanning
                            onClicked: Settings.refresh()
                        }
                    }
                    Caption {
                        objectName: "scanStatus"
                        width: parent.width
                        visible: text.length > 0
                        text: Settings.scanProgress
                    }
                    // The picture lookups under it: however long they wait for the network,
                    // the scan's result stays readable above.
                    Caption {
                        objectName: "lookupStatus"
                        width: parent.width
                        visible: text.length > 0
                        text: Settings.lookupProgress
                    }
                    Item {
                        objectName: "recentlyAddedLimit"
                        width: parent.width
                        height: limitLabels.implicitHeight
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        Column {
                            id: limitLabels
                            Text {
                                text: "Recently Added Limit"
                                textFormat: Text.PlainText
                                font: Fonts.font(Fonts.BodyLarge)
                                color: screen.light
                            }
                            Caption { text: "Number of songs in the Recently Added playlist" }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            StepButton {
                                objectName: "limitMinus"
                                symbol: "minus"
                                enabled: SettingsRules.canStepDown(Settings.recentlyAddedLimit)
                                onClicked: Settings.setRecentlyAddedLimit(
                                               SettingsRules.stepDown(Settings.recentlyAddedLimit))
                            }
                            Text {
                                objectName: "limitValue"
                                width: Math.max(32, implicitWidth)
                                horizontalAlignment: Text.AlignHCenter
                                anchors.verticalCenter: parent.verticalCenter
                                text: Settings.recentlyAddedLimit
                                textFormat: Text.PlainText
                                font: Fonts.font(Fonts.TitleLarge)
                                color: screen.light
                            }
                            StepButton {
                                objectName: "limitPlus"
                                symbol: "plus"
                                enabled: SettingsRules.canStepUp(Settings.recentlyAddedLimit)
                                onClicked: Settings.setRecentlyAddedLimit(
                                               SettingsRules.stepUp(Settings.recentlyAddedLimit))
                            }
                        }
                    }
                    SettingSwitch {
                        objectName: "findLyrics"
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        title: "Find Lyrics"
                        detail: "Looks up lyrics on LRCLIB. Only the song's title, artist, album and length are sent."
                        checked: Settings.findLyrics
                        onToggled: on => Settings.setFindLyrics(on)
                    }
                    Caption {
                        visible: SettingsRules.lyricsLineShown(Settings.findLyrics, LyricsJobs.isRunning)
                        text: SettingsRules.lyricsProgress(LyricsJobs.done, LyricsJobs.total)
                    }
                }
                Divider {}

                // Volume normalisation
                Column {
                    width: parent.width
                    spacing: 12
                    SectionHeader { text: "VOLUME NORMALIZATION" }
                    Caption {
                        objectName: "loudnessNotStored"
                        width: parent.width
                        visible: text.length > 0
                        text: Settings.notStoredNote
                    }
                    SettingSwitch {
                        objectName: "volumeNormalization"
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        title: "Volume Normalization"
                        detail: "Plays every track at the same loudness. Your files are never changed."
                        checked: Settings.volumeNormalization
                        onToggled: on => Settings.volumeNormalization = on
                    }
                    CapsuleButton {
                        objectName: "normalizeLibrary"
                        enabled: Settings.canStore
                        symbol: "waveform"
                        label: SettingsRules.measureLabel(Loudness.isRunning)
                        busy: Loudness.isRunning
                        filled: true
                        onClicked: Loudness.toggle()
                    }
                    // Counts the library could not be read for say nothing of it.
                    Caption {
                        objectName: "loudnessSummary"
                        visible: Settings.canStore
                        text: Loudness.summary
                    }
                }
                Divider {}

                // Favorites
                Column {
                    width: parent.width
                    spacing: 12
                    SectionHeader { text: "FAVORITES" }
                    Caption {
                        width: parent.width
                        visible: text.length > 0
                        text: Settings.notStoredNote
                    }
                    SettingSwitch {
                        objectName: "weightedShuffle"
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        title: "Weighted Shuffle"
                        detail: "Favorites come up sooner and can repeat. Turn off for true shuffle."
                        checked: Settings.weightedShuffle
                        onToggled: on => Settings.setWeightedShuffle(on)
                    }
                    SettingSwitch {
                        objectName: "favoritesPlaylist"
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        title: "Favorites Playlist"
                        detail: "Keep a playlist of every song you heart."
                        checked: Settings.favoritesPlaylist
                        onToggled: on => Settings.toggleFavoritesPlaylist(on)
                    }
                }
                Divider {}

                // The profile, only while signed in, with its own divider; then the account
                Column {
                    objectName: "profileSection"
                    visible: SettingsRules.profileShown(Account.state)
                    width: parent.width
                    spacing: 12
                    SectionHeader { text: "PROFILE" }
                    ProfileSettingsSection { width: parent.width }
                }
                Divider {
                    objectName: "profileDivider"
                    visible: SettingsRules.profileShown(Account.state)
                }
                Column {
                    objectName: "accountSection"
                    width: parent.width
                    spacing: 12
                    SectionHeader { text: "ACCOUNT" }
                    AccountSettingsSection { width: parent.width }
                }
                Divider {}

                // Software update
                Column {
                    id: updateSection
                    width: parent.width
                    spacing: 12
                    Binding {
                        target: UpdateHeader
                        property: "active"
                        value: SettingsRules.headerActive(AppUpdater.phase)
                    }
                    NeonGlow {
                        active: UpdateHeader.active && UpdateHeader.lit
                        radius: 10
                        alpha: 0.6
                        SectionHeader {
                            objectName: "updateHeader"
                            text: "SOFTWARE UPDATE"
                            color: UpdateHeader.active ? screen.accent : screen.light
                        }
                    }
                    Caption { text: "Version " + SettingsRules.appVersionString() }
                    CapsuleButton {
                        objectName: "checkForUpdates"
                        symbol: SettingsRules.updateButtonSymbol(AppUpdater.phase)
                        label: SettingsRules.updateButtonLabel(AppUpdater.phase)
                        filled: SettingsRules.headerActive(AppUpdater.phase)
                        enabled: !UpdateConsole.isRunning
                        onClicked: UpdateConsole.run(AppUpdater)
                    }
                    UpdateConsoleView {
                        width: parent.width
                    }
                }
                Divider {}

                // Display
                Column {
                    width: parent.width
                    spacing: 12
                    SectionHeader { text: "DISPLAY" }
                    Caption {
                        width: parent.width
                        visible: text.length > 0
                        text: Settings.notStoredNote
                    }
                    Text {
                        text: "Accent Color"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyLarge)
                        color: screen.light
                    }
                    Caption { text: "Choose the app highlight color" }
                    Row {
                        spacing: 12
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        Repeater {
                            model: Env.accents()
                            delegate: Item {
                                required property var modelData
                                readonly property string stored: Env.storedTextOf(modelData)
                                objectName: "accent-" + stored
                                width: 38
                                height: 38
                                Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: 3
                                    radius: width / 2
                                    color: Env.colorOf(modelData)
                                    border.width: SettingsRules.swatchRingWidth(parent.stored, Settings.accent)
                                    border.color: SettingsRules.swatchRingColor(parent.stored)
                                }
                                ToolTip.text: Env.labelOf(modelData)
                                ToolTip.visible: swatchHover.hovered
                                HoverHandler { id: swatchHover }
                                TapHandler { onTapped: Settings.setAccent(parent.stored) }
                            }
                        }
                    }
                    SettingSwitch {
                        objectName: "neonGlow"
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        title: "Neon Glow"
                        detail: "Titles and controls glow in the accent color. Turn off for flat text."
                        checked: Settings.neonGlow
                        onToggled: on => Settings.setNeonGlow(on)
                    }
                    Text {
                        text: "App Icon"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyLarge)
                        color: screen.light
                    }
                    Caption { text: "The taskbar icon while Vorrata is open" }
                    Row {
                        spacing: 16
                        enabled: Settings.canStore
                        opacity: SettingsRules.storedOpacity(Settings.canStore)
                        Repeater {
                            model: SettingsRules.appIconChoices()
                            delegate: Column {
                                required property var modelData
                                objectName: "appIcon-" + modelData.stored
                                spacing: 6
                                ToolTip.text: modelData.tooltip
                                ToolTip.visible: iconHover.hovered
                                HoverHandler { id: iconHover }
                                Item {
                                    width: 72
                                    height: 72
                                    Image {
                                        anchors.fill: parent
                                        anchors.margins: 4
                                        source: "qrc:/icons/vorrata-" + modelData.stored + ".png"
                                        sourceSize: Qt.size(128, 128)
                                        cache: false
                                    }
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: 14
                                        color: "transparent"
                                        border.width: SettingsRules.iconRingWidth(modelData.stored, Settings.appIcon)
                                        border.color: SettingsRules.iconRingColor(modelData.stored, Settings.appIcon)
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    font: Fonts.font(Fonts.BodyMedium)
                                    color: SettingsRules.iconLabelColor(modelData.stored, Settings.appIcon)
                                }
                                TapHandler { onTapped: Settings.setAppIcon(modelData.stored) }
                            }
                        }
                    }
                }
            }
        }
    }

    RemoveFolderQuestion {}
}
