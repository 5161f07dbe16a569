import QtQuick
import QtQuick.Dialogs
import Vorrata
import Vorrata.App

// The profile block while signed in: photo, display name and handle. Rules come from Profile
// and its handle entry; the photo is the accent placeholder with the name's initial.
Column {
    id: section

    objectName: "profileSettingsSection"
    spacing: 14

    readonly property color light: Theme.textPrimary
    readonly property color dim: Theme.textSecondary
    readonly property color errorRed: Theme.danger
    readonly property color accent: Env.accentColor

    component Pill: Item {
        id: pill
        property string label
        property bool prominent
        signal clicked()
        implicitWidth: pillText.implicitWidth + 32
        implicitHeight: pillText.implicitHeight + 14
        opacity: enabled ? 1 : 0.5
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: pill.prominent ? section.accent : "transparent"
            border.width: pill.prominent ? 0 : 1
            border.color: Theme.border
        }
        Text {
            id: pillText
            anchors.centerIn: parent
            text: pill.label
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: pill.prominent ? Theme.onAccent : section.light
        }
        MouseArea {
            anchors.fill: parent
            enabled: pill.enabled
            onClicked: pill.clicked()
        }
    }
    component Caption: Text {
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelMedium)
        color: section.dim
    }

    FileDialog {
        id: photoChooser
        title: "Choose a Photo"
        nameFilters: ["Pictures (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.heic *.HEIC *.Heic)"]
        onAccepted: Profile.fileChosen(selectedFile)
        onRejected: Profile.fileChosen("")
    }
    Connections {
        target: Profile
        function onFileWanted() { photoChooser.open() }
    }

    Row {
        spacing: 16
        Rectangle {
            objectName: "photoPlaceholder"
            width: 64
            height: 64
            radius: 32
            color: section.accent
            anchors.verticalCenter: parent.verticalCenter
            ProfilePhoto {
                objectName: "profilePhoto"
                anchors.fill: parent
                section: Profile
                visible: Profile.photoShown
            }
            Text {
                anchors.centerIn: parent
                visible: !Profile.photoShown
                text: Profile.initial
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.HeadlineMedium)
                color: Theme.onAccent
            }
        }
        Column {
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            Pill {
                objectName: "photoButton"
                label: Profile.photoLabel
                onClicked: Profile.pickPhoto()
            }
            Pill {
                objectName: "removePhotoButton"
                visible: Profile.removeShown
                label: "Remove"
                onClicked: Profile.removePhoto()
            }
        }
    }

    Caption { text: "Name" }
    Row {
        spacing: 12
        FieldChrome {
            width: Math.min(360, section.width - nameSave.width - 12)
            TextInput {
                objectName: "nameField"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                font: Fonts.font(Fonts.BodyMedium)
                color: section.light
                selectByMouse: true
                text: Profile.name
                onTextEdited: Profile.name = text
                Text {
                    visible: parent.text.length === 0
                    text: "Name"
                    textFormat: Text.PlainText
                    font: parent.font
                    color: Theme.placeholderText
                }
            }
        }
        Pill {
            id: nameSave
            objectName: "nameSave"
            anchors.verticalCenter: parent.verticalCenter
            label: "Save"
            prominent: true
            enabled: Profile.canSaveName
            onClicked: Profile.saveName()
        }
    }

    Caption { text: "Handle" }
    HandleRow {
        visible: Profile.handleEntry !== null
        entry: Profile.handleEntry
        width: section.width
        accent: section.accent
    }

    Text {
        objectName: "profileError"
        visible: Profile.error.length > 0
        width: section.width
        text: Profile.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.font(Fonts.BodyMedium)
        color: section.errorRed
    }
}
