import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The share card: one view per stage of the card model's flow, a footer of pills, and the
// share menu under the Share button. The rules live in the model; this only draws them.
Item {
    id: card
    objectName: "ShareLinkCard"

    /** Set by the overlay; null leaves the card empty. */
    property var model: WindowState.shareLink.createCard()
    readonly property var flow: model ? model.flow : null
    readonly property int stage: flow ? flow.stage : 0 // generating, preview, failed, searching
    readonly property bool menuOpen: model ? model.menuOpen : false

    readonly property color nearWhite: Theme.textPrimary
    readonly property color grey: Theme.textSecondary
    readonly property color darkSquare: Theme.fieldFill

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
            height: body.implicitHeight + 40

            Column {
                id: body
                x: 24
                y: 22
                width: parent.width - 48
                spacing: 12

                NeonText {
                    objectName: "heading"
                    // The heading changes with the stage: a width of its own keeps it from
                    // clipping at the first text's size.
                    width: body.width
                    text: card.model ? card.model.heading : ""
                    role: Fonts.HeadlineMedium
                }

                // Generating
                Row {
                    visible: card.stage === 0
                    spacing: 10
                    BusyIndicator {
                        palette.dark: Env.accentColor
                        padding: 0
                        width: 18; height: 18
                        running: visible
                    }
                    Text {
                        text: "Finding it on your streaming services"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.BodyMedium)
                        color: card.grey
                    }
                }

                // Preview: candidate row and the link
                Row {
                    objectName: "candidateRow"
                    visible: card.stage === 1 && card.flow.hasCandidate
                    spacing: 12
                    ChoiceArtwork {
                        objectName: "candidateArtwork"
                        width: 64; height: 64
                        url: card.model ? card.model.candidateArtwork.toString() : ""
                        round: card.flow !== null && card.flow.candidateIsArtist
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        width: body.width - 76
                        Text {
                            width: parent.width
                            text: card.flow ? card.flow.candidateTitle : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Fonts.font(Fonts.BodyLarge)
                            color: card.nearWhite
                        }
                        Text {
                            width: parent.width
                            visible: text.length > 0
                            text: card.flow ? card.flow.candidateSubtitle : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Fonts.font(Fonts.BodyMedium)
                            color: card.grey
                        }
                    }
                }
                // The link, elided in the middle; a click shows it whole for selecting.
                Item {
                    objectName: "linkLine"
                    readonly property string link: card.model ? card.model.linkText : ""
                    visible: card.stage === 1 && link.length > 0
                    width: body.width
                    height: linkShown.implicitHeight
                    opacity: 0.7

                    Text {
                        id: linkShown
                        objectName: "linkShown"
                        width: parent.width
                        visible: !linkField.activeFocus
                        text: parent.link
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Fonts.font(Fonts.BodySmall)
                        color: card.grey
                    }
                    TextInput {
                        id: linkField
                        objectName: "linkField"
                        anchors.fill: parent
                        opacity: activeFocus ? 1 : 0
                        readOnly: true
                        selectByMouse: true
                        clip: true
                        text: parent.link
                        font: Fonts.font(Fonts.BodySmall)
                        color: card.grey
                        selectionColor: Env.accentColor
                    }
                }

                // Failed
                Text {
                    objectName: "failedMessage"
                    visible: card.stage === 2
                    width: body.width
                    wrapMode: Text.Wrap
                    text: card.flow ? card.flow.failedMessage : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodyMedium)
                    color: card.grey
                }

                // The correction prompt
                Text {
                    objectName: "wrongPrompt"
                    visible: card.stage === 1 || card.stage === 2
                    text: card.model ? card.model.wrongPrompt : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodyMedium)
                    color: Env.accentColor
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.flow.openSearch()
                    }
                }

                // Searching
                Row {
                    visible: card.stage === 3
                    spacing: 8
                    TextField {
                        id: field
                        objectName: "searchField"
                        width: body.width - searchButton.width - 8
                        text: card.flow ? card.flow.searchQuery : ""
                        placeholderText: card.model ? card.model.searchPlaceholder : ""
                        placeholderTextColor: card.grey
                        font: Fonts.font(Fonts.BodyMedium)
                        color: card.nearWhite
                        leftPadding: 12; rightPadding: 12; topPadding: 8; bottomPadding: 8
                        background: Rectangle {
                            radius: 10
                            color: card.darkSquare
                            border.color: Theme.border
                        }
                        onTextEdited: card.flow.searchQuery = text
                        onAccepted: card.flow.search()
                    }
                    PillButton {
                        id: searchButton
                        objectName: "searchButton"
                        text: "Search"
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: card.flow.search()
                    }
                }
                Item {
                    visible: card.stage === 3 && card.flow.searchLoading
                    width: body.width
                    height: 18 + 48
                    BusyIndicator {
                        palette.dark: Env.accentColor
                        padding: 0
                        anchors.centerIn: parent
                        width: 18; height: 18
                        running: parent.visible
                    }
                }
                Text {
                    objectName: "noMatches"
                    visible: card.stage === 3 && !card.flow.searchLoading
                             && card.flow.searchResultItems.length === 0
                    topPadding: 16
                    bottomPadding: 16
                    text: "No matches. Try editing the search above."
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.BodyMedium)
                    color: card.grey
                }
                ListView {
                    id: results
                    objectName: "results"
                    visible: card.stage === 3 && !card.flow.searchLoading && count > 0
                    width: body.width
                    height: Math.min(contentHeight, 300)
                    spacing: 6
                    clip: true
                    ScrollBar.vertical: OverlayScrollBar {}
                    model: card.flow ? card.flow.searchResultItems : []
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "resultRow"
                        width: results.width
                        height: 60
                        radius: 10
                        color: Theme.cardFill
                        Row {
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            ChoiceArtwork {
                                width: 44; height: 44
                                url: card.model ? card.model.resultArtwork(index).toString() : ""
                                round: modelData.isArtist
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    width: results.width - 70
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Fonts.font(Fonts.BodyMedium)
                                    color: card.nearWhite
                                }
                                Text {
                                    width: results.width - 70
                                    visible: text.length > 0
                                    text: modelData.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Fonts.font(Fonts.BodySmall)
                                    color: card.grey
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: card.flow.pickAt(index)
                        }
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.divider }

        Item {
            width: parent.width
            height: footer.implicitHeight + 32
            PillButton {
                objectName: "closeButton"
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                text: card.model ? card.model.closeLabel : "Cancel"
                onClicked: WindowState.shareLink.clear()
            }
            Row {
                id: footer
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                PillButton {
                    objectName: "copyButton"
                    visible: card.model && card.model.showsCopy
                    text: card.model ? card.model.copyLabel : ""
                    onClicked: card.model.copyLink()
                }
                PillButton {
                    id: shareButton
                    objectName: "shareButton"
                    visible: card.model && card.model.showsShare
                    filled: true
                    text: "Share"
                    onClicked: card.model.menuOpen = !card.model.menuOpen
                }
                PillButton {
                    objectName: "retryButton"
                    visible: card.model && card.model.showsRetry
                    filled: true
                    text: "Try again"
                    onClicked: card.flow.retry()
                }
            }
        }
    }

    // The share menu, at the Share button's bottom edge.
    Rectangle {
        objectName: "shareMenu"
        visible: card.menuOpen
        // Read when the menu opens: a mapped point does not follow the footer's layout.
        readonly property point at: card.menuOpen ? shareButton.mapToItem(card, 0, 0)
                                                  : Qt.point(0, 0)
        x: Math.min(at.x, card.width - width - 4)
        // Under the button's bottom edge, or above the button where the card ends first.
        y: at.y + shareButton.height + 4 + height <= card.height ? at.y + shareButton.height + 4
                                                                  : at.y - height - 4
        z: 10
        width: 190
        height: menuColumn.implicitHeight + 8
        radius: 8
        color: Theme.sheetFill
        border.color: Theme.divider
        Column {
            id: menuColumn
            x: 4; y: 4
            width: parent.width - 8
            Repeater {
                model: card.model ? card.model.shareMenuEntries : []
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    width: menuColumn.width
                    height: 30
                    radius: 6
                    color: hover.containsMouse ? Theme.hoverFill : "transparent"
                    Text {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: Env.accentColor
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: card.model.chooseShare(index)
                    }
                }
            }
        }
    }
}
