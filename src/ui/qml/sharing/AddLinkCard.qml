import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The add-link card: the shared song, whether the library holds it, and the next step. Every
// rule lives in the card model; this only draws its stage.
Item {
    id: card
    objectName: "AddLinkCard"

    /** Set by the overlay; null leaves the card empty. */
    property var model: AddLinks.createCard()

    readonly property color nearWhite: Theme.textPrimary
    readonly property color grey: Theme.textSecondary

    implicitWidth: 520
    implicitHeight: content.implicitHeight

    Component.onCompleted: if (model) model.start()
    Component.onDestruction: if (model) model.dismiss()

    Rectangle { anchors.fill: parent; color: Theme.background }

    Column {
        id: content
        width: 520

        Item {
            width: parent.width
            height: body.implicitHeight + 22 + 18

            Column {
                id: body
                x: 24
                y: 22
                width: parent.width - 48
                spacing: 14

                NeonText {
                    objectName: "title"
                    // The heading changes with the stage: a width of its own keeps it from
                    // clipping at the first text's size.
                    width: body.width
                    text: card.model ? card.model.title : ""
                    role: Fonts.HeadlineMedium
                }

                Row {
                    objectName: "loadingRow"
                    visible: card.model !== null && card.model.loading
                    spacing: 10
                    BusyIndicator {
                        palette.dark: Env.accentColor
                        padding: 0
                        width: 18; height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        running: parent.visible
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.model ? card.model.message : ""
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyMedium)
                        color: card.grey
                    }
                }

                Row {
                    objectName: "songRow"
                    visible: card.model !== null && card.model.showsSong
                    spacing: 12
                    width: body.width

                    RemoteThumbnail {
                        objectName: "artwork"
                        width: 64; height: 64
                        side: 64
                        url: card.model ? card.model.artwork.toString() : ""
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        width: body.width - 76
                        Text {
                            objectName: "songTitle"
                            width: parent.width
                            text: card.model ? card.model.songTitle : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Fonts.font(Fonts.BodyLarge)
                            color: card.nearWhite
                        }
                        Text {
                            objectName: "songArtist"
                            width: parent.width
                            text: card.model ? card.model.songArtist : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Fonts.font(Fonts.BodyMedium)
                            color: card.grey
                        }
                        Text {
                            objectName: "songAlbum"
                            width: parent.width
                            visible: text.length > 0
                            text: card.model ? card.model.songAlbum : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Fonts.font(Fonts.BodySmall)
                            color: card.grey
                            opacity: 0.7
                        }
                    }
                }

                Text {
                    objectName: "message"
                    visible: card.model !== null && !card.model.loading && text.length > 0
                    width: body.width
                    wrapMode: Text.Wrap
                    text: card.model ? card.model.message : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodyMedium)
                    color: card.grey
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.divider }

        Item {
            width: parent.width
            height: Math.max(closeButton.implicitHeight, actions.implicitHeight) + 24

            PillButton {
                id: closeButton
                objectName: "closeButton"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: card.model ? card.model.closeLabel : "Cancel"
                onClicked: card.model ? card.model.close() : AddLinks.clear()
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Repeater {
                    model: card.model ? card.model.buttons : []
                    delegate: PillButton {
                        required property var modelData
                        required property int index
                        objectName: "action:" + modelData.label
                        text: modelData.label
                        filled: modelData.filled
                        enabled: modelData.enabled
                        onClicked: card.model.press(index)
                    }
                }
            }
        }
    }
}
