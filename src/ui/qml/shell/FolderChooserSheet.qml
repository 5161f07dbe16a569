import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The window's own chooser of a music folder or of a picture, shown where the desktop offers
// none: the path the field names is what "Add" (or "Choose") takes; for a folder it starts with
// the chooser's proposal for the listed folder. A click on a row puts it in the field, a double
// click lists a folder or takes a picture; Return takes the typed path. What it lists and every
// check is the chooser's.
Popup {
    id: sheet

    objectName: "FolderChooserSheet"
    /** The music folders' chooser, or the pictures'. */
    property QtObject chooser: FolderChooser
    readonly property bool shown: chooser.isShown
    property alias field: pathField

    anchors.centerIn: parent
    width: 560
    height: 460
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onShownChanged: shown ? open() : close()
    onOpened: {
        pathField.text = sheet.chooser.proposal
        pathField.selectAll()
        pathField.forceActiveFocus()
    }
    // Closed by Escape: nothing is added.
    onClosed: if (shown) sheet.chooser.cancel()

    Connections {
        target: sheet.chooser
        function onListingChanged() {
            pathField.text = sheet.chooser.proposal
            if (sheet.visible) {
                pathField.selectAll()
            }
        }
    }

    background: DialogSurface {}

    contentItem: Item {
        Column {
            id: head
            x: 24
            y: 22
            width: sheet.width - 48
            spacing: 12

            NeonText {
                objectName: "folderChooserTitle"
                text: sheet.chooser.title
                role: Fonts.HeadlineMedium
            }
            Row {
                width: parent.width
                spacing: 8
                Rectangle {
                    objectName: "folderUp"
                    width: 32
                    height: 32
                    radius: 16
                    anchors.verticalCenter: parent.verticalCenter
                    color: upHover.hovered ? Theme.hoverFill : Theme.fieldFill
                    Icon {
                        anchors.centerIn: parent
                        name: "chevron.left"
                        size: 13
                        color: Theme.textPrimary
                    }
                    HoverHandler { id: upHover }
                    TapHandler { onTapped: sheet.chooser.up() }
                }
                FieldChrome {
                    width: parent.width - 40
                    maxWidth: width
                    TextField {
                        id: pathField
                        objectName: "folderPath"
                        anchors.fill: parent
                        padding: 0
                        background: null
                        color: Theme.textPrimary
                        selectionColor: Env.accentColor
                        selectedTextColor: "black"
                        font: Fonts.font(Fonts.BodyMedium)
                        onAccepted: sheet.chooser.accept(text)
                        onTextEdited: sheet.chooser.pathEdited()
                        Keys.onEscapePressed: sheet.close()
                    }
                }
            }
            Text {
                objectName: "folderMessage"
                width: parent.width
                visible: text.length > 0
                text: sheet.chooser.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.danger
            }
        }

        ListView {
            id: list
            objectName: "folderList"
            x: 16
            y: head.y + head.height + 12
            width: sheet.width - 32
            height: footer.y - y - 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.chooser.rows
            ScrollBar.vertical: OverlayScrollBar {}
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property string path: sheet.chooser.pathOf(modelData.name)
                width: list.width
                height: 30
                radius: 6
                color: pathField.text === path ? Qt.rgba(1, 1, 1, 0.1)
                                               : (rowHover.hovered ? Theme.hoverFill : "transparent")
                Icon {
                    id: rowIcon
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: parent.modelData.isFolder ? "folder.fill" : "photo"
                    size: 14
                    color: Env.accentColor
                }
                Text {
                    anchors.left: rowIcon.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Theme.textPrimary
                }
                HoverHandler { id: rowHover }
                TapHandler {
                    onTapped: pathField.text = parent.path
                    onDoubleTapped: parent.modelData.isFolder ? sheet.chooser.showFolder(parent.path)
                                                              : sheet.chooser.accept(parent.path)
                }
            }
        }

        Rectangle {
            x: 0
            y: footer.y - 1
            width: sheet.width
            height: 1
            color: Theme.divider
        }
        Row {
            id: footer
            x: 24
            y: sheet.height - height - 16
            width: sheet.width - 48
            spacing: 10
            layoutDirection: Qt.RightToLeft

            ChooserButton {
                objectName: "folderAdd"
                text: sheet.chooser.acceptLabel
                accent: true
                onClicked: sheet.chooser.accept(pathField.text)
            }
            ChooserButton {
                objectName: "folderCancel"
                text: "Cancel"
                onClicked: sheet.close()
            }
        }
    }

    component ChooserButton: AbstractButton {
        id: button
        property bool accent: false
        focusPolicy: Qt.NoFocus
        leftPadding: 18
        rightPadding: 18
        topPadding: 7
        bottomPadding: 7
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: button.accent ? "black" : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: button.accent ? Env.accentColor : "transparent"
            border.width: button.accent ? 0 : 1
            border.color: Theme.border
        }
    }
}
