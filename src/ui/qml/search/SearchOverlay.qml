import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The search surface: a frosted layer with the field, a back row while a page is open and the
// result rows. `spotlight` centres the panel near the top; `header` hangs it from the home
// screen's header, where its field grows out of the round search button ("search-box"). The
// overlay reports through its signals; its caller closes it or navigates.
Item {
    id: root

    objectName: "SearchOverlay"

    property string placement: "spotlight"
    property LibraryModel library
    property Player player
    property QtObject window
    property QtObject menu: NeonContextMenu.model
    readonly property alias controller: controller
    readonly property alias searchModel: controller.model
    readonly property alias field: field
    readonly property alias list: list

    signal closeRequested()
    signal openAlbum(string id)
    signal openArtist(string id)
    signal openPlaylist(string id)

    SearchOverlayController {
        id: controller
        view: root
        library: root.library
        player: root.player
        window: root.window
        menu: root.menu
        onCloseRequested: root.closeRequested()
        onOpenAlbum: id => root.openAlbum(id)
        onOpenArtist: id => root.openArtist(id)
        onOpenPlaylist: id => root.openPlaylist(id)
    }

    Component.onCompleted: {
        controller.load();
        Qt.callLater(() => field.forceActiveFocus());
        controller.active = true;
    }
    Component.onDestruction: controller.active = false

    FrostedScrim {
        objectName: "searchScrim"
        anchors.fill: parent
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: root.closeRequested()
        }
    }

    readonly property rect spotlightFrame: controller.spotlightGeometry(root.width, root.height)

    // The scrim only dims: without a backing the page's own text would show between the rows.
    Rectangle {
        objectName: "resultsBacking"
        readonly property real rowsTop: panel.y + capsuleHolder.height - 4
        x: panel.x - 4
        y: rowsTop
        width: panel.width + 8
        height: Math.max(0, panel.y + panel.height + 6 - rowsTop)
        visible: backRow.visible || controller.showsNoMatches || list.visible
        radius: 12
        color: Theme.withAlpha(Theme.searchFill, 0.96)
        border.width: 1
        border.color: Theme.withAlpha(Env.accentColor, 0.18)
    }

    Column {
        id: panel
        objectName: "searchPanel"
        x: root.placement === "header" ? 24 : root.spotlightFrame.x
        y: root.placement === "header" ? -6 : root.spotlightFrame.y
        width: root.placement === "header" ? root.width - 48 : root.spotlightFrame.width
        readonly property real maxHeight: root.placement === "header"
                                          ? root.height - y : root.spotlightFrame.height
        spacing: 0

        Item {
            id: capsuleHolder
            width: panel.width
            height: capsule.height + (controller.showsResults ? 12 : 0)

            Item {
                id: capsule
                objectName: root.placement === "header" ? "search-box" : "searchCapsule"
                width: parent.width
                height: fieldRow.implicitHeight + 18

                // The glow belongs to the capsule alone, not to the text and symbols on it.
                NeonGlow {
                    anchors.fill: parent
                    active: true
                    radius: 9
                    alpha: 0.25
                    Rectangle {
                        width: capsule.width
                        height: capsule.height
                        radius: height / 2
                        color: Theme.searchFill
                        border.width: 1.5
                        border.color: Env.accentEdge
                    }
                }
                Row {
                    id: fieldRow
                    x: 14
                    y: 9
                    width: parent.width - 28
                    spacing: 10
                    Icon {
                        name: "magnifyingglass"
                        size: 15
                        color: Env.accentColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    TextField {
                        id: field
                        objectName: "searchField"
                        width: fieldRow.width - 15 - 18 - 2 * fieldRow.spacing
                        topPadding: 2
                        bottomPadding: 0
                        leftPadding: 0
                        rightPadding: 0
                        background: null
                        placeholderText: "Search songs, albums, artists\u2026"
                        placeholderTextColor: Theme.textSecondary
                        color: Theme.textPrimary
                        font: Fonts.font(Fonts.BodyLarge)
                        text: controller.model.query
                        onTextEdited: controller.model.query = text
                    }
                    Icon {
                        objectName: "closeSearch"
                        name: "xmark.circle.fill"
                        size: 15
                        width: 18
                        height: 18
                        color: Theme.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                        ToolTip.text: "Close search"
                        ToolTip.visible: closeHover.hovered
                        HoverHandler { id: closeHover }
                        TapHandler { onTapped: root.closeRequested() }
                    }
                }
            }
        }

        Item {
            id: backRow
            objectName: "searchBack"
            visible: controller.model.depth > 0
            width: panel.width
            height: visible ? backLine.implicitHeight + 8 : 0
            Row {
                id: backLine
                spacing: 8
                Icon {
                    name: "chevron.left"
                    size: 13
                    color: Env.accentColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "backTitle"
                    text: controller.model.backTitle
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, panel.width - 30)
                    font: Fonts.font(Fonts.TitleLarge)
                    color: Env.accentColor
                }
            }
            ToolTip.text: "Back"
            ToolTip.visible: backHover.hovered
            HoverHandler { id: backHover }
            MouseArea {
                anchors.fill: backLine
                onClicked: controller.model.pop()
            }
        }

        Text {
            objectName: "noMatches"
            visible: controller.showsNoMatches
            topPadding: 24
            leftPadding: 4
            width: panel.width
            text: controller.noMatchesText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font(Fonts.BodyLarge)
            color: Theme.textSecondary
        }

        ListView {
            id: list
            objectName: "searchList"
            visible: controller.showsResults && count > 0
            width: panel.width
            height: visible ? Math.min(contentHeight + 8,
                                       panel.maxHeight - y) : 0
            clip: true
            topMargin: 4
            bottomMargin: 4
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: controller.model.rowsModel
            ScrollBar.vertical: OverlayScrollBar {}

            delegate: Column {
                id: entry
                required property int index
                required property string name
                required property string subtitle
                required property string artPath
                required property string shape
                required property string typeLabel
                required property string kind
                required property var playlist
                required property bool albumStyle
                required property string trackNumber
                required property string duration
                required property string sectionHeader
                required property bool selected
                width: ListView.view.width

                Text {
                    visible: entry.sectionHeader.length > 0
                    text: entry.sectionHeader
                    textFormat: Text.PlainText
                    topPadding: entry.index === 0 ? 0 : 16
                    bottomPadding: 4
                    leftPadding: 10
                    rightPadding: 10
                    font: Fonts.font(Fonts.LabelLarge)
                    color: Theme.textSecondary
                }
                SearchResultRow {
                    objectName: "searchRow" + entry.index
                    width: entry.width
                    name: entry.name
                    subtitle: entry.subtitle
                    artPath: entry.artPath
                    shape: entry.shape
                    typeLabel: entry.typeLabel
                    kind: entry.kind
                    playlist: entry.playlist
                    albumStyle: entry.albumStyle
                    trackNumber: entry.trackNumber
                    duration: entry.duration
                    selected: entry.selected

                    // Every report goes to the model, whose gate decides whether it moves the
                    // highlight: a row that slid under a resting pointer waits for it to move.
                    HoverHandler {
                        objectName: "rowHover"
                        function report() {
                            const at = parent.mapToGlobal(point.position.x, point.position.y);
                            controller.model.notePointer(at.x, at.y);
                            if (hovered)
                                controller.model.hover(entry.index);
                        }
                        onHoveredChanged: if (hovered) report()
                        onPointChanged: report()
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: mouse => {
                            if (mouse.button === Qt.RightButton) {
                                const at = mapToItem(null, mouse.x, mouse.y);
                                controller.presentMenu(entry.index, at);
                            } else {
                                controller.activateRow(entry.index);
                            }
                        }
                    }
                }
            }

            NumberAnimation {
                id: scroller
                target: list
                property: "contentY"
                duration: 120
                easing.type: Easing.OutQuad
            }

            Connections {
                target: controller.model
                function onScrollTickChanged() {
                    const row = controller.rowToCenter();
                    if (row < 0)
                        return;
                    const from = list.contentY;
                    list.positionViewAtIndex(row, ListView.Center);
                    const to = list.contentY;
                    list.contentY = from;
                    scroller.stop();
                    scroller.from = from;
                    scroller.to = to;
                    scroller.start();
                }
            }
        }
    }
}
