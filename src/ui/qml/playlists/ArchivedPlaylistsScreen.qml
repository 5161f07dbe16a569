import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The archived playlists: each with its cover, count and archive date, Restore and Delete
// Forever (after the alert), or the empty state when nothing is archived.
Item {
    id: screen

    objectName: "ArchivedPlaylistsScreen"

    property LibraryModel library
    property LibraryEditChain edits
    readonly property alias model: archive

    ArchivedPlaylistsModel {
        id: archive
        library: screen.library
        edits: screen.edits
    }

    NeonText {
        id: title
        x: 24
        y: 20
        text: "Archived"
        role: Fonts.HeadlineLarge
    }

    EmptyStateView {
        anchors.top: title.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: archive.empty
        title: "Nothing archived"
        systemImage: "archivebox"
        message: "Archived playlists wait here until you restore them."
    }

    ListView {
        id: rows
        objectName: "archivedRows"
        visible: !archive.empty
        anchors.top: title.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        clip: true
        ScrollBar.vertical: OverlayScrollBar {}
        spacing: 2
        model: archive.rows
        delegate: Item {
            id: row
            required property var modelData
            width: rows.width
            height: 68
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: rowHover.hovered ? Theme.hoverFill : "transparent"
            }
            HoverHandler { id: rowHover }
            Row {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                PlaylistCoverView {
                    playlist: row.modelData.playlist
                    size: 56
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    width: row.width - 56 - 36 - buttons.width - 16
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font: Fonts.font(Fonts.BodyLarge)
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: row.modelData.subtitle
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font: Fonts.font(Fonts.BodyMedium)
                    }
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                CapsuleButton {
                    text: "Restore"
                    onClicked: archive.restore(row.modelData.id)
                }
                CapsuleButton {
                    text: "Delete Forever"
                    onClicked: archive.askDeleteForever(row.modelData.id)
                }
            }
        }
    }

    Dialog {
        id: alert
        objectName: "deleteForeverAlert"
        anchors.centerIn: parent
        width: 420
        modal: true
        padding: 24
        topPadding: 12
        visible: archive.pendingId !== ""
        title: "Delete Forever?"
        onClosed: archive.cancelDeleteForever()
        background: DialogSurface {}
        header: Text {
            objectName: "deleteForeverTitle"
            padding: 24
            bottomPadding: 0
            width: alert.width
            text: alert.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.named(Fonts.OxaniumRegular, 16)
            color: Theme.textPrimary
        }
        contentItem: Text {
            objectName: "deleteForeverMessage"
            wrapMode: Text.Wrap
            text: archive.alertMessage
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font: Fonts.font(Fonts.BodyMedium)
        }
        footer: Row {
            spacing: 12
            padding: 24
            topPadding: 0
            layoutDirection: Qt.RightToLeft
            CapsuleButton {
                objectName: "confirmDeleteForever"
                text: "Delete Forever"
                textColor: Theme.danger
                onClicked: archive.confirmDeleteForever()
            }
            CapsuleButton {
                objectName: "cancelDeleteForever"
                text: "Cancel"
                onClicked: archive.cancelDeleteForever()
            }
        }
    }

    component CapsuleButton: Rectangle {
        id: button
        property string text
        property color textColor: Theme.textPrimary
        signal clicked()
        width: label.implicitWidth + 28
        height: label.implicitHeight + 12
        radius: height / 2
        color: "transparent"
        border.color: Theme.border
        border.width: 1
        Text {
            id: label
            anchors.centerIn: parent
            text: button.text
            textFormat: Text.PlainText
            color: button.textColor
            font: Fonts.font(Fonts.LabelLarge)
        }
        TapHandler {
            onTapped: button.clicked()
        }
    }
}
