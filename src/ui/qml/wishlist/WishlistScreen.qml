import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The wishlist: the wished songs filtered by the field, newest or oldest first, and the
// catalogue search the same field runs on Return, with its results to add. Every rule is the
// model's; this only draws its rows.
Item {
    id: screen

    objectName: "WishlistScreen"
    property LibraryWishlist wishlist
    property WishlistOutlets outlets
    property QtObject navigator
    readonly property alias model: wishlist
    readonly property color accent: Env.accentColor
    readonly property color nearWhite: Theme.textPrimary
    readonly property color grey: Theme.textSecondary

    WishlistScreenModel {
        id: wishlist
        wishlist: screen.wishlist
        outlets: screen.outlets
    }

    // The window's Find opens the field.
    function activateSearch() {
        wishlist.searchExpanded = true
        searchBar.focusField()
    }
    Component.onCompleted: if (screen.navigator) screen.navigator.offerSearch(screen)
    Component.onDestruction: if (screen.navigator) screen.navigator.withdrawSearch(screen)

    Item {
        id: header
        x: 24
        y: 20
        width: parent.width - 48
        height: Math.max(title.implicitHeight, searchBar.implicitHeight)

        NeonText {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            text: "Wishlist"
            role: Fonts.HeadlineLarge
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Item {
                id: sortButton
                objectName: "sortButton"
                visible: !wishlist.searchExpanded
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: sortRow.implicitWidth
                implicitHeight: Math.max(sortRow.implicitHeight, 24)
                width: implicitWidth
                height: implicitHeight
                ToolTip.visible: sortHover.hovered
                ToolTip.text: "Sort by date added"
                HoverHandler { id: sortHover }
                TapHandler { onTapped: wishlist.toggleSort() }
                Row {
                    id: sortRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.arrow.down"
                        size: 12
                        font.weight: Font.DemiBold
                        color: screen.grey
                    }
                    Text {
                        objectName: "sortLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: wishlist.sortLabel
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: screen.grey
                    }
                }
            }
            CollapsibleSearchBar {
                id: searchBar
                objectName: "wishlistSearch"
                anchors.verticalCenter: parent.verticalCenter
                openWidth: header.width - title.implicitWidth - 24
                placeholder: "Search or add a song..."
                text: wishlist.query
                expanded: wishlist.searchExpanded
                onTextEdited: text => wishlist.query = text
                onExpandRequested: wishlist.searchExpanded = true
                onCollapseRequested: wishlist.closeSearch()
                onSubmitted: wishlist.submitSearch()
            }
        }
    }

    EmptyStateView {
        objectName: "wishlistEmpty"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: wishlist.showsEmptyState
        title: "Nothing here yet"
        systemImage: "heart"
        message: "Search for a song and press Return to add it. The Vorrata browser extension adds songs you like on Pandora too."
    }

    ListView {
        id: rows
        objectName: "wishlistRows"
        visible: !wishlist.showsEmptyState
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        bottomMargin: 24
        clip: true
        spacing: 2
        reuseItems: true
        model: wishlist
        ScrollBar.vertical: OverlayScrollBar {}
        delegate: Loader {
            id: slot
            required property int index
            required property int kind
            required property string text
            required property string title
            required property string artist
            required property string detail
            required property string artUrl
            required property string key
            required property string itemId
            required property bool adding
            required property bool owned
            required property string date
            required property string sourceLabel
            required property bool hasPreview
            required property string previewState
            required property bool canAdd
            required property string statusIcon
            required property string statusText
            width: rows.width
            sourceComponent: kind === WishlistScreenModel.Heading ? headingRow
                           : kind === WishlistScreenModel.Status ? statusRow
                           : kind === WishlistScreenModel.Spinner ? spinnerRow
                           : kind === WishlistScreenModel.Result ? resultRow
                           : itemRow
        }
    }

    Component {
        id: headingRow
        Text {
            leftPadding: 8
            rightPadding: 8
            topPadding: 12
            bottomPadding: 6
            text: parent ? parent.text : ""
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.TitleLarge)
            color: screen.nearWhite
        }
    }

    Component {
        id: statusRow
        Text {
            objectName: "statusLine"
            leftPadding: 8
            rightPadding: 8
            topPadding: 10
            bottomPadding: 10
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            text: parent ? parent.text : ""
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
            color: screen.grey
        }
    }

    Component {
        id: spinnerRow
        Item {
            implicitHeight: 20 + 20
            BusyIndicator {
                objectName: "searchSpinner"
                x: 8
                y: 10
                width: 20
                height: 20
                running: visible
            }
        }
    }

    Component {
        id: resultRow
        WishlistRowFrame {
            id: frame
            objectName: "resultRow"
            readonly property var slot: parent
            art: slot ? slot.artUrl : ""
            canPreview: slot ? slot.hasPreview : false
            previewState: slot ? slot.previewState : "idle"
            accent: screen.accent
            progress: function() { return wishlist.previewProgress() }
            onPreviewToggled: wishlist.togglePreview(slot.itemId)
            title: slot ? slot.title : ""
            subtitle: slot ? slot.detail : ""
            textColor: screen.nearWhite
            subtleColor: screen.grey
            Item {
                width: 150
                height: 48
                BusyIndicator {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    visible: frame.slot && frame.slot.adding
                    running: visible
                }
                Rectangle {
                    objectName: "addButton"
                    visible: frame.slot && frame.slot.canAdd
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: addRow.implicitWidth + 28
                    height: addRow.implicitHeight + 12
                    radius: height / 2
                    color: screen.accent
                    ToolTip.visible: addHover.hovered
                    ToolTip.text: "Add to wishlist"
                    HoverHandler { id: addHover }
                    TapHandler { onTapped: wishlist.addResult(frame.slot.itemId) }
                    Row {
                        id: addRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "plus"
                            size: 11
                            font.weight: Font.DemiBold
                            color: "black"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Add"
                            textFormat: Text.PlainText
                            font: Fonts.font(Fonts.LabelLarge)
                            color: "black"
                        }
                    }
                }
                Row {
                    objectName: "resultStatus"
                    visible: frame.slot && frame.slot.statusText !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: frame.slot ? frame.slot.statusIcon : ""
                        size: 13
                        color: screen.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: frame.slot ? frame.slot.statusText : ""
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: screen.grey
                    }
                }
            }
        }
    }

    Component {
        id: itemRow
        WishlistRowFrame {
            id: frame
            objectName: "wishlistRow"
            readonly property var slot: parent
            art: slot ? slot.artUrl : ""
            canPreview: slot ? slot.hasPreview : false
            previewState: slot ? slot.previewState : "idle"
            accent: screen.accent
            progress: function() { return wishlist.previewProgress() }
            onPreviewToggled: wishlist.toggleItemPreview(slot.itemId)
            title: slot ? slot.title : ""
            subtitle: slot ? slot.artist : ""
            textColor: screen.nearWhite
            subtleColor: screen.grey
            Item {
                width: 64
                height: 48
                Icon {
                    objectName: "ownedMark"
                    anchors.centerIn: parent
                    visible: frame.slot && frame.slot.owned
                    name: "checkmark.circle.fill"
                    size: 16
                    color: screen.accent
                    ToolTip.visible: ownedHover.hovered
                    ToolTip.text: "Already in your library"
                    HoverHandler { id: ownedHover }
                }
                Row {
                    anchors.centerIn: parent
                    visible: frame.slot && !frame.slot.owned
                    spacing: 6
                    BuyIconButton {
                        objectName: "bandcampButton"
                        tip: "Find on Bandcamp"
                        onClicked: wishlist.openArtistPlatform(frame.slot.itemId)
                        BandcampGlyph {
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            color: screen.accent
                        }
                    }
                    BuyIconButton {
                        objectName: "storeButton"
                        tip: "Buy on iTunes"
                        onClicked: wishlist.openStore(frame.slot.itemId)
                        Icon {
                            anchors.centerIn: parent
                            name: "applelogo"
                            size: 15
                            color: screen.accent
                        }
                    }
                }
            }
            Column {
                width: 92
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                spacing: 2
                Text {
                    anchors.right: parent.right
                    text: frame.slot ? frame.slot.date : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelMedium)
                    color: screen.grey
                }
                Text {
                    anchors.right: parent.right
                    text: frame.slot ? frame.slot.sourceLabel : ""
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelMedium)
                    color: screen.grey
                }
            }
            Item {
                objectName: "removeButton"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: 24
                height: 24
                ToolTip.visible: removeHover.hovered
                ToolTip.text: "Remove from wishlist"
                HoverHandler { id: removeHover }
                TapHandler { onTapped: wishlist.removeItem(frame.slot.itemId) }
                Icon {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 12
                    font.weight: Font.DemiBold
                    color: frame.hovered ? screen.nearWhite : screen.grey
                }
            }
        }
    }
}
