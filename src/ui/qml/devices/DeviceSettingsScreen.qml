import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// One phone's page: its name, what it may do, what it syncs and how its lossless files are
// converted. Every change is written through at once; the rules are DeviceSettingsModel's.
Item {
    id: page

    objectName: "DeviceSettingsScreen"

    property QtObject devices
    property string deviceId
    readonly property alias model: settings
    readonly property alias removeDialog: removeDialog
    signal back()

    DeviceSettingsModel {
        id: settings
        devices: page.devices
        deviceId: page.deviceId
        onLeave: page.back()
    }

    readonly property var tabTitles: [qsTr("Playlists"), qsTr("Artists"), qsTr("Albums"),
                                      qsTr("Songs")]

    Column {
        id: header
        x: 24
        y: 16
        width: page.width - 48
        Row {
            width: parent.width
            spacing: 10
            BackButton {
                id: backButton
                objectName: "deviceBack"
                onActivated: page.back()
            }
            DetailHeader {
                objectName: "deviceHeader"
                width: parent.width - backButton.width - 10
                title: settings.deviceName
                subtitle: settings.summaryLine
                artSize: 96
                shape: ArtworkPicture.Rounded
                accessory: nameEditor
            }
        }
    }

    Component {
        id: nameEditor
        Column {
            spacing: 8
            FieldChrome {
                width: 280
                maxWidth: 280
                TextField {
                    id: nameField
                    objectName: "deviceNameField"
                    anchors.fill: parent
                    background: null
                    padding: 0
                    placeholderText: qsTr("Device name")
                    placeholderTextColor: Theme.textSecondary
                    color: Theme.textPrimary
                    font: Fonts.font(Fonts.BodyMedium)
                    inputMethodHints: Qt.ImhNoPredictiveText
                    text: settings.nameDraft
                    onTextEdited: settings.nameDraft = text
                    onAccepted: settings.commitRename()
                    onActiveFocusChanged: settings.nameFocused = activeFocus
                }
            }
            Text {
                objectName: "notPairedNote"
                visible: settings.notPaired
                text: qsTr("Not paired. Click + to add it again.")
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
            AbstractButton {
                id: removeButton
                objectName: "removeDeviceButton"
                focusPolicy: Qt.NoFocus
                scale: 0.9
                transformOrigin: Item.Left
                leftPadding: 14
                rightPadding: 14
                topPadding: 8
                bottomPadding: 8
                onClicked: removeDialog.open()
                contentItem: Row {
                    spacing: 8
                    Icon {
                        name: "trash"
                        size: 12
                        color: removeButton.warning
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: qsTr("Remove device")
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: removeButton.warning
                    }
                }
                readonly property color warning: Theme.danger
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.withAlpha(Theme.danger, 0.6)
                }
            }
        }
    }

    Column {
        id: column
        objectName: "deviceSettingsColumn"
        x: 24
        y: header.y + header.height + 16
        width: page.width - 48
        height: conversion.y - 16 - y
        spacing: 16

        AccentCheckboxToggle {
            objectName: "canEditToggle"
            visible: settings.hasAccess && !settings.notPaired
            text: qsTr("Can edit playlists and favorites")
            checked: settings.canEdit
            onToggled: (on) => settings.setCanEdit(on)
        }
        AccentCheckboxToggle {
            objectName: "canChooseToggle"
            visible: settings.hasAccess && !settings.notPaired
            text: qsTr("Can choose what syncs")
            checked: settings.canChoose
            onToggled: (on) => settings.setCanChoose(on)
        }
        AccentCheckboxToggle {
            objectName: "wholeLibraryToggle"
            text: qsTr("Whole library")
            checked: settings.wholeLibrary
            onToggled: (on) => settings.setWholeLibrary(on)
        }

        CardSurface {
            id: scopeCard
            objectName: "scopeCard"
            visible: !settings.wholeLibrary
            width: column.width
            height: Math.max(160, column.height - y)
            cornerRadius: 10
            clip: true

            Column {
                anchors.fill: parent

                Row {
                    id: tabs
                    width: parent.width
                    Repeater {
                        model: page.tabTitles
                        delegate: Item {
                            id: tab
                            objectName: "scopeTab" + index
                            required property int index
                            required property string modelData
                            readonly property bool active: settings.activeTab === index
                            readonly property int count: settings.tabCounts[index]
                            width: tabs.width / page.tabTitles.length
                            height: tabLabel.height + 20
                            Row {
                                id: tabLabel
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    text: tab.modelData
                                    textFormat: Text.PlainText
                                    font: Fonts.font(Fonts.LabelLarge)
                                    color: tab.active ? Env.accentColor : Theme.textSecondary
                                }
                                Rectangle {
                                    visible: tab.count >= 1
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: badge.implicitWidth + 12
                                    height: badge.implicitHeight + 2
                                    radius: height / 2
                                    color: tab.active ? Env.accentColor : Theme.fieldFill
                                    Text {
                                        id: badge
                                        anchors.centerIn: parent
                                        text: tab.count
                                        textFormat: Text.PlainText
                                        font: Fonts.font(Fonts.BodySmall)
                                        color: tab.active ? "black" : Theme.textSecondary
                                    }
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 2
                                color: tab.active ? Env.accentColor : "transparent"
                            }
                            TapHandler {
                                onTapped: settings.activeTab = tab.index
                            }
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                Item {
                    width: parent.width
                    height: search.implicitHeight + 24
                    SearchField {
                        id: search
                        objectName: "scopeSearch"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        placeholder: settings.searchPlaceholder
                        text: settings.search
                        onTextChanged: settings.search = text
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                ListView {
                    id: rows
                    objectName: "scopeRows"
                    width: parent.width
                    height: scopeCard.height - y
                    clip: true
                    topMargin: 8
                    bottomMargin: 8
                    boundsBehavior: Flickable.StopAtBounds
                    model: settings.rows
                    ScrollBar.vertical: OverlayScrollBar {}
                    delegate: Item {
                        id: row
                        required property string pickId
                        required property string name
                        required property string detail
                        required property bool ticked
                        required property bool divider
                        width: rows.width
                        height: divider ? 13 : texts.height + 10
                        Rectangle {
                            visible: row.divider
                            x: 12
                            y: 6
                            width: parent.width - 24
                            height: 1
                            color: Theme.divider
                        }
                        Row {
                            visible: !row.divider
                            x: 12
                            y: 5
                            spacing: 10
                            AccentCheckbox {
                                isOn: row.ticked
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Column {
                                id: texts
                                spacing: 1
                                width: row.width - 24 - 25
                                Text {
                                    width: parent.width
                                    text: row.name
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    font: Fonts.font(Fonts.BodyMedium)
                                    color: Theme.textPrimary
                                }
                                Text {
                                    visible: row.detail.length > 0
                                    width: parent.width
                                    text: row.detail
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    font: Fonts.font(Fonts.BodySmall)
                                    color: Theme.textSecondary
                                }
                            }
                        }
                        TapHandler {
                            enabled: !row.divider
                            onTapped: settings.togglePick(row.pickId)
                        }
                    }
                    Text {
                        objectName: "scopeEmpty"
                        visible: settings.emptyText.length > 0
                        width: rows.width
                        y: 24
                        horizontalAlignment: Text.AlignHCenter
                        text: settings.emptyText
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyMedium)
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }

    Column {
        id: conversion
        objectName: "conversionSection"
        x: 24
        width: page.width - 48
        y: page.height - 24 - height
        spacing: 14

        NeonText {
            text: qsTr("Conversion")
            font: Fonts.font(Fonts.TitleLarge)
            textColor: Theme.textPrimary
            stripsDiacritics: true
        }
        CardSurface {
            width: parent.width
            height: card.height + 32
            cornerRadius: 10
            Column {
                id: card
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 14
                AccentCheckboxToggle {
                    objectName: "convertToggle"
                    text: qsTr("Convert lossless to AAC")
                    checked: settings.convertEnabled
                    onToggled: (on) => settings.setConvert(on)
                }
                Text {
                    x: 25
                    text: qsTr("Shrinks ALAC and FLAC for the phone; lossy files copy as-is.")
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodySmall)
                    color: Theme.textSecondary
                }
                // Off, the block keeps its room: the section stands on the page's foot, and a
                // card that shrank would pull the switch down from under the pointer.
                Column {
                    objectName: "bitrateBlock"
                    opacity: settings.convertEnabled ? 1 : 0
                    enabled: settings.convertEnabled
                    spacing: 8
                    Text {
                        text: qsTr("Bitrate")
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyMedium)
                        color: Theme.textSecondary
                    }
                    Row {
                        spacing: 8
                        Repeater {
                            model: settings.bitrateOptions
                            delegate: AbstractButton {
                                id: chip
                                required property int modelData
                                readonly property bool selected: settings.bitrate === modelData
                                objectName: "bitrateChip" + modelData
                                focusPolicy: Qt.NoFocus
                                leftPadding: 14
                                rightPadding: 14
                                topPadding: 6
                                bottomPadding: 6
                                onClicked: settings.chooseBitrate(modelData)
                                contentItem: Text {
                                    text: chip.modelData
                                    textFormat: Text.PlainText
                                    font: Fonts.font(Fonts.LabelLarge)
                                    color: chip.selected ? "black" : Theme.textPrimary
                                }
                                background: Rectangle {
                                    radius: height / 2
                                    color: chip.selected ? Env.accentColor : "transparent"
                                    border.width: chip.selected ? 0 : 1
                                    border.color: Theme.border
                                }
                            }
                        }
                        Text {
                            leftPadding: 2
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("kbps")
                            textFormat: Text.PlainText
                            font: Fonts.font(Fonts.BodySmall)
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeDeviceDialog"
        anchors.centerIn: parent
        width: 460
        modal: true
        padding: 24
        // Escape answers Cancel: the device stays.
        closePolicy: Popup.CloseOnEscape
        background: DialogSurface {}
        header: Text {
            objectName: "removeDeviceTitle"
            padding: 24
            bottomPadding: 0
            width: removeDialog.width
            text: qsTr("Remove %1?").arg(settings.deviceName)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.named(Fonts.OxaniumRegular, 16)
            color: Theme.textPrimary
        }
        contentItem: Text {
            text: qsTr("This unpairs the phone and clears its sync settings. Nothing is deleted from your library.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font(Fonts.BodyMedium)
            color: Theme.textSecondary
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 24
            topPadding: 0
            spacing: 10
            DialogButton {
                objectName: "confirmRemoveButton"
                text: qsTr("Remove device")
                destructive: true
                onClicked: {
                    removeDialog.close()
                    settings.removeDevice()
                }
            }
            DialogButton {
                objectName: "cancelRemoveButton"
                text: qsTr("Cancel")
                onClicked: removeDialog.close()
            }
        }
    }

    component DialogButton: AbstractButton {
        id: button
        property bool destructive: false
        focusPolicy: Qt.NoFocus
        leftPadding: 16
        rightPadding: 16
        topPadding: 7
        bottomPadding: 7
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: button.destructive ? "black" : Theme.textPrimary
        }
        background: Rectangle {
            radius: height / 2
            color: button.destructive ? Theme.danger : "transparent"
            border.width: button.destructive ? 0 : 1
            border.color: Theme.border
        }
    }
}
