import QtQuick
import Vorrata

// The frame the albums and artists screens share: the title, the count (hidden while the
// field is open), the collapsible search, the grid and the empty state. The grid's model is
// the screen's GridScreenModel, whose rules decide everything shown here.
Item {
    id: root

    // The screen's AlbumsScreenModel or ArtistsScreenModel.
    required property var model
    property string title
    property string placeholder
    property real minCellWidth: 150
    property real cellContentHeight: 200
    property Component cell
    property string emptyTitle
    property string emptyImage
    property string emptyMessage
    property var addMusicAction
    // Whether this screen is the top of the browse column (a pushed page withdraws Find).
    property bool onTop: true
    // The window's WindowContext, which Find is offered to; none outside the window.
    property QtObject navigator
    readonly property alias grid: grid

    function activateSearch() { root.model.activateSearch() }

    onOnTopChanged: offer()
    onNavigatorChanged: offer()
    Component.onCompleted: offer()
    Component.onDestruction: if (root.navigator) root.navigator.withdrawSearch(root)
    function offer() {
        if (!root.navigator)
            return
        if (root.onTop)
            root.navigator.offerSearch(root)
        else
            root.navigator.withdrawSearch(root)
    }

    Item {
        id: header
        x: 24
        width: parent.width - 48
        height: 46

        NeonText {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            role: Fonts.HeadlineLarge
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                objectName: "countText"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.showsCount
                text: root.model.countText
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font: Fonts.font(Fonts.BodyMedium)
            }
            CollapsibleSearchBar {
                id: search
                objectName: "gridSearch"
                anchors.verticalCenter: parent.verticalCenter
                placeholder: root.placeholder
                text: root.model.search
                expanded: root.model.searchExpanded
                onTextEdited: text => root.model.search = text
                onExpandRequested: root.model.searchExpanded = true
                onCollapseRequested: root.model.closeSearch()
                // The open field takes the rest of the row.
                openWidth: Math.max(260, header.width - 200)
            }
        }
    }

    BrowseGrid {
        id: grid
        objectName: "browseGrid"
        x: 24
        y: header.height + 20
        width: parent.width - 48
        height: parent.height - y
        minCellWidth: root.minCellWidth
        columnSpacing: 12
        rowSpacing: 16
        cellContentHeight: root.cellContentHeight
        model: root.model
        delegate: root.cell
        view.bottomMargin: 24
        view.clip: true
    }

    Connections {
        target: root.model
        function onScrollToTopRequested() { grid.view.positionViewAtBeginning() }
        // Find on an open field gives it the keys again.
        function onFindTickChanged() { search.focusField() }
    }

    Text {
        objectName: "noMatches"
        anchors.horizontalCenter: grid.horizontalCenter
        y: grid.y + 40
        visible: root.model.showsNoMatches
        text: "No matches"
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font: Fonts.font(Fonts.BodyLarge)
    }

    EmptyStateView {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: root.model.showsEmptyState
        title: root.emptyTitle
        systemImage: root.emptyImage
        message: root.emptyMessage
        actionTitle: "Add a music folder"
        action: root.addMusicAction
    }
}
