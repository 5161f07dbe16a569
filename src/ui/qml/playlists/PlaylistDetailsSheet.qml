import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The playlist details sheet: name (not for system playlists), description, tags and the
// cover row on the fields page, the cover editor on the cover page; Save writes once and
// closes, Cancel closes.
Rectangle {
    id: sheet

    property alias playlist: details.playlist
    property LibraryEditChain edits
    // The window's open sheets, which a quit asks about what was changed here.
    property OpenSheets sheets
    property bool focusCover: false
    signal closed()

    // Implicit, so the popup that holds it through a Loader takes this size rather than none.
    implicitWidth: 520
    implicitHeight: 780
    color: "black"

    readonly property alias detailsModel: details

    PlaylistDetailsModel {
        id: details
        edits: sheet.edits
        sheets: sheet.sheets
        showingCover: sheet.focusCover
        onClosed: sheet.closed()
    }

    component Field: Rectangle {
        radius: 10
        color: Theme.fieldFill
        border.color: Theme.border
        border.width: 1
    }
    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font: Fonts.font(Fonts.LabelMedium)
    }

    Column {
        anchors.fill: parent

        Item {
            width: parent.width
            height: headerColumn.implicitHeight + 38
            Row {
                x: 24
                y: 22
                spacing: 12
                Text {
                    visible: details.showingCover
                    text: "\u2039"
                    color: Theme.textPrimary
                    font.pixelSize: 22
                    TapHandler { onTapped: details.showingCover = false }
                }
                Column {
                    id: headerColumn
                    spacing: 4
                    NeonText {
                        text: details.showingCover ? "Cover" : "Playlist Details"
                        role: Fonts.HeadlineMedium
                    }
                    Text {
                        width: 440
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        text: details.playlist.name
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font: Fonts.font(Fonts.BodySmall)
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.divider }

        Item {
            width: parent.width
            height: sheet.height - y - footer.height - 1
                    - (failureLine.visible ? failureLine.height : 0)

            Column {
                id: fields
                objectName: "fieldsPage"
                visible: !details.showingCover
                x: 24
                y: 18
                width: parent.width - 48
                spacing: 16

                Column {
                    visible: !details.isSystem
                    width: parent.width
                    spacing: 5
                    SectionLabel { text: "Name" }
                    Field {
                        width: parent.width
                        height: 38
                        TextInput {
                            id: nameInput
                            objectName: "nameField"
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            verticalAlignment: TextInput.AlignVCenter
                            clip: true
                            text: details.name
                            color: Theme.textPrimary
                            font: Fonts.font(Fonts.BodyMedium)
                            onTextEdited: details.name = text
                        }
                        Text {
                            anchors.left: nameInput.left
                            anchors.verticalCenter: parent.verticalCenter
                            visible: nameInput.text === ""
                            text: "Playlist name"
                            color: Theme.sheetPlaceholderText
                            font: Fonts.font(Fonts.BodyMedium)
                        }
                    }
                }
                Column {
                    width: parent.width
                    spacing: 5
                    SectionLabel { text: "Description" }
                    Field {
                        width: parent.width
                        height: Math.max(70, Math.min(150, descriptionInput.contentHeight + 18))
                        TextEdit {
                            id: descriptionInput
                            objectName: "descriptionField"
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            anchors.topMargin: 11
                            anchors.bottomMargin: 5
                            wrapMode: TextEdit.Wrap
                            clip: true
                            textFormat: TextEdit.PlainText
                            text: details.description
                            color: Theme.textPrimary
                            font: Fonts.font(Fonts.BodyMedium)
                            onTextChanged: if (text !== details.description) details.description = text
                        }
                        Text {
                            x: 12
                            y: 11
                            visible: descriptionInput.text === ""
                            text: "What's this playlist for?"
                            color: Theme.sheetPlaceholderText
                            font: Fonts.font(Fonts.BodyMedium)
                        }
                    }
                }
                Column {
                    width: parent.width
                    spacing: 5
                    SectionLabel { text: "Tags" }
                    TagChipField {
                        width: parent.width
                        tags: details.tags
                        onTagsEdited: list => details.tags = list
                    }
                }
                Column {
                    width: parent.width
                    spacing: 5
                    SectionLabel { text: "Cover" }
                    Field {
                        objectName: "coverRow"
                        width: parent.width
                        height: 108
                        Row {
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 14
                            Item {
                                width: 88
                                height: 88
                                PlaylistCoverView {
                                    objectName: "coverPreview"
                                    anchors.fill: parent
                                    playlist: details.preview
                                    size: 88
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 10
                                    color: "transparent"
                                    border.color: Theme.border
                                    border.width: 1
                                }
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Text {
                                    objectName: "coverAction"
                                    text: details.coverActionTitle
                                    textFormat: Text.PlainText
                                    color: Env.accentColor
                                    font: Fonts.font(Fonts.LabelLarge)
                                }
                                Text {
                                    text: "Background image, title font, colour, shadow"
                                    textFormat: Text.PlainText
                                    color: Theme.textSecondary
                                    font: Fonts.font(Fonts.BodySmall)
                                }
                            }
                        }
                        Icon {
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            name: "chevron.right"
                            size: 13
                            color: Theme.textSecondary
                        }
                        TapHandler { onTapped: details.showingCover = true }
                    }
                }
            }

            Column {
                objectName: "coverPage"
                visible: details.showingCover
                anchors.horizontalCenter: parent.horizontalCenter
                y: 18
                spacing: 16
                CoverEditor {
                    objectName: "coverEditor"
                    anchors.horizontalCenter: parent.horizontalCenter
                    details: sheet.detailsModel
                    playlistName: details.name
                    onDone: details.showingCover = false
                }
            }
        }

        Text {
            id: failureLine
            objectName: "failureLine"
            visible: details.failureText !== ""
            width: parent.width
            leftPadding: 24
            rightPadding: 24
            topPadding: 8
            bottomPadding: 8
            text: details.failureText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.danger
        }
        Rectangle { width: parent.width; height: 1; color: Theme.divider }
        Item {
            id: footer
            width: parent.width
            height: 66
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Rectangle {
                    objectName: "cancelButton"
                    width: cancelLabel.implicitWidth + 36
                    height: cancelLabel.implicitHeight + 14
                    radius: height / 2
                    color: "transparent"
                    border.color: Theme.border
                    opacity: details.saving ? 0.5 : 1
                    Text {
                        id: cancelLabel
                        anchors.centerIn: parent
                        text: "Cancel"
                        color: Theme.textPrimary
                        font: Fonts.font(Fonts.LabelLarge)
                    }
                    TapHandler { enabled: !details.saving; onTapped: details.cancel() }
                }
                Rectangle {
                    objectName: "saveButton"
                    width: saveLabel.implicitWidth + 36
                    height: saveLabel.implicitHeight + 14
                    radius: height / 2
                    color: Env.accentColor
                    opacity: details.saving ? 0.5 : 1
                    Text {
                        id: saveLabel
                        anchors.centerIn: parent
                        text: "Save"
                        color: "black"
                        font: Fonts.font(Fonts.LabelLarge)
                    }
                    TapHandler { enabled: !details.saving; onTapped: details.save() }
                }
            }
        }
    }
}
