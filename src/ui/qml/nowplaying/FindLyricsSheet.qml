import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A modal sheet that searches the lyrics service for one song and stores the record picked.
// It closes only through "Cancel" or after a choice; the opener hears `chosen` first.
Popup {
    id: root

    property string songId
    property string songTitle
    property string songArtist
    property MetadataRunner runner
    // The program's lyrics service and look-up timeout (none: the built-in ones).
    property string lrclibBase
    property int timeoutMs
    readonly property alias model: find
    signal chosen()

    width: 480
    height: 520
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    background: DialogSurface {}

    onOpened: find.open()

    FindLyricsModel {
        id: find
        runner: root.runner
        songId: root.songId
        songTitle: root.songTitle
        songArtist: root.songArtist
        lrclibBase: root.lrclibBase
        timeoutMs: root.timeoutMs
        onChosen: root.chosen()
        onCloseRequested: root.close()
    }

    contentItem: Column {
        spacing: 0

        Column {
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
            bottomPadding: 14
            spacing: 12
            width: root.width

            NeonText {
                text: "Find Different Lyrics"
                role: Fonts.HeadlineMedium
                textColor: Env.accentColor
            }
            Row {
                spacing: 10
                TextField {
                    id: field
                    objectName: "queryField"
                    width: root.width - 48 - (spinner.visible ? spinner.width + 10 : 0)
                    text: find.query
                    onTextEdited: find.query = text
                    onAccepted: find.search()
                    placeholderText: "Artist and title"
                    placeholderTextColor: Theme.textSecondary
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Theme.textPrimary
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 11
                    bottomPadding: 5
                    background: Rectangle {
                        radius: 10
                        color: Theme.fieldFill
                        border.color: Theme.border
                        border.width: 1
                    }
                    Component.onCompleted: forceActiveFocus()
                }
                BusyIndicator {
                    id: spinner
                    objectName: "spinner"
                    width: 20
                    height: 20
                    anchors.verticalCenter: field.verticalCenter
                    visible: find.searching
                    running: visible
                }
            }
        }
        Rectangle { width: root.width; height: 1; color: Theme.divider }

        ListView {
            id: results
            objectName: "results"
            width: root.width
            height: root.height - y - footer.height - 1
            clip: true
            model: find
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: OverlayScrollBar {}
            header: Text {
                objectName: "noMatches"
                width: results.width
                height: visible ? implicitHeight : 0
                visible: find.showsNoMatches
                padding: 24
                text: "No matches."
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.BodyMedium)
                color: Theme.textSecondary
            }
            delegate: Item {
                id: record

                required property int index
                required property string trackName
                required property string artistName
                required property string albumName
                required property string durationText
                required property string kind

                width: ListView.view.width
                height: texts.height + 18
                enabled: !find.choosing

                Column {
                    id: texts
                    x: 24
                    y: 9
                    width: record.width - 48 - side.width - 10
                    spacing: 2
                    Text {
                        width: parent.width
                        text: record.trackName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Fonts.font(Fonts.BodyMedium)
                        color: Theme.textPrimary
                    }
                    Text {
                        width: parent.width
                        text: record.artistName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Fonts.font(Fonts.BodySmall)
                        color: Theme.textSecondary
                    }
                    Text {
                        width: parent.width
                        visible: record.albumName !== ""
                        text: record.albumName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Fonts.font(Fonts.BodySmall)
                        color: Theme.textSecondary
                    }
                }
                Row {
                    id: side
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    y: 9
                    spacing: 10
                    Text {
                        text: record.durationText
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodySmall)
                        color: Theme.textSecondary
                    }
                    Text {
                        text: record.kind
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelMedium)
                        color: Env.accentColor
                    }
                }
                TapHandler {
                    onTapped: find.choose(record.index)
                }
            }
        }
        Rectangle { width: root.width; height: 1; color: Theme.divider }

        Item {
            id: footer
            width: root.width
            height: cancel.height + 32
            Button {
                id: cancel
                objectName: "cancelButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 18
                rightPadding: 18
                topPadding: 7
                bottomPadding: 7
                contentItem: Text {
                    text: "Cancel"
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelLarge)
                    color: Theme.textPrimary
                }
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.color: Theme.border
                    border.width: 1
                }
                onClicked: root.close()
            }
        }
    }
}
