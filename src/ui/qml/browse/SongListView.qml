import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The one track table: controls (title, count, Shuffle All, the search slot), sortable
// headers, and 48 px rows that select, play, open their menu and, in a reorderable list, drag
// to a new place. Every rule is the model's (SongListModel); this file only lays it out.
Item {
    id: root

    required property SongListModel model
    property string title
    property bool showsControls: true
    property bool searchExpanded: false
    // The search bar the screen puts at the end of the controls row.
    property alias searchSlot: searchHolder.data
    readonly property alias listView: list
    readonly property var columns: root.model ? root.model.columnWidths(width) : [0, 0]
    /** The open search bar's width: the rest of the controls row beside the title. */
    readonly property real searchWidth: root.model.searchWidth(
        controls.width, titleRow.visible ? titleRow.width : 0)

    readonly property real rowHeight: 48

    Column {
        anchors.fill: parent
        spacing: 0

        Item {
            id: controls
            width: parent.width
            height: root.showsControls ? 46 : 0
            visible: root.showsControls

            Row {
                id: titleRow
                objectName: "listTitle"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -8
                visible: root.title !== ""
                NeonText {
                    text: root.title
                    role: Fonts.HeadlineLarge
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -8
                spacing: 12
                Text {
                    objectName: "countText"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !root.searchExpanded
                    text: root.model.countText
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font: Fonts.font(Fonts.BodyMedium)
                }
                Rectangle {
                    id: shuffleButton
                    objectName: "shuffleAll"
                    visible: !root.searchExpanded && root.model.count > 0
                    width: shuffleLabel.implicitWidth + 28
                    height: 30
                    radius: 15
                    color: "transparent"
                    border.color: Theme.border
                    border.width: 1
                    Row {
                        id: shuffleLabel
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "shuffle"
                            size: 13
                            color: Theme.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Shuffle All"
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font: Fonts.font(Fonts.BodySmall)
                        }
                    }
                    TapHandler {
                        onTapped: root.model.shuffleAll()
                    }
                }
                Item {
                    id: searchHolder
                    anchors.verticalCenter: parent.verticalCenter
                    width: childrenRect.width
                    height: childrenRect.height
                }
            }
        }

        // Column headers.
        Item {
            width: parent.width
            height: 24
            Row {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item { width: 36; height: 1 }
                Row {
                    width: root.columns[0]
                    spacing: 6
                    clip: true
                    SortHeader { label: "Title"; column: 0 }
                    Text {
                        text: "/"
                        color: Theme.textSecondary
                        font: Fonts.font(Fonts.BodySmall)
                    }
                    SortHeader { label: "Artist"; column: 1 }
                }
                SortHeader { label: "Album"; column: 2; width: root.columns[1]; clip: true }
                SortHeader { label: "Duration"; column: 3; width: 60 }
            }
        }
        Item {
            width: parent.width
            height: 9
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.fieldFill
            }
        }

        // The rows are clipped above and below but may draw 23 points out to the sides: the
        // selection light, the glows and the now-playing frame reach past the leading edge.
        Item {
            id: bleed
            width: parent.width
            height: parent.height - controls.height - 24 - 9

            Item {
                x: -23
                width: bleed.width + 46
                height: bleed.height
                clip: true

                ListView {
                    id: list
                    objectName: "songRows"
                    x: 23
                    width: bleed.width
                    height: bleed.height
                    model: root.model
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: OverlayScrollBar {}
                    cacheBuffer: 480
                    footer: root.model.reorderable ? endZone : null
                    // The keys are the model's (RowKeys); a click on a row gives the list them.
                    keyNavigationEnabled: false
                    activeFocusOnTab: true
                    Keys.onPressed: (event) => {
                        const page = Math.max(1, Math.floor(list.height / root.rowHeight))
                        event.accepted = root.model.pressKey(event.key, event.modifiers, page)
                        if (event.accepted && root.model.currentRow >= 0)
                            list.positionViewAtIndex(root.model.currentRow, ListView.Contain)
                    }
                    TapHandler {
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onPressedChanged: if (pressed) list.forceActiveFocus()
                    }
                    delegate: SongRow {
                        width: list.width
                        listModel: root.model
                        columns: root.columns
                    }

                    // The now-playing frame: its tint behind the rows, its outline in front.
                    NowPlayingFrameLayer {
                        objectName: "frameTint"
                        parent: list.contentItem
                        z: -1
                        width: list.width
                        model: root.model.frame
                        restingIndex: root.model.playingRow
                        rowHeight: root.rowHeight
                    }
                    NowPlayingFrameLayer {
                        objectName: "frameBorder"
                        parent: list.contentItem
                        z: 2
                        width: list.width
                        model: root.model.frame
                        restingIndex: root.model.playingRow
                        rowHeight: root.rowHeight
                        part: NowPlayingFrameLayer.Part.Border
                    }

                    onContentYChanged: recordScroll()
                    onContentHeightChanged: recordScroll()
                    onHeightChanged: recordScroll()
                    function recordScroll() {
                        root.model.recordScroll(contentY - originY,
                                                Math.max(0, contentHeight - height), height)
                    }

                    // Where the keys are: a ring round the current row while the list has them.
                    KeyFocusRing {
                        objectName: "keyFocusRing"
                        parent: list.contentItem
                        z: 3
                        visible: list.activeFocus && root.model.currentRow >= 0
                        y: root.model.currentRow * root.rowHeight
                        width: list.width
                        height: root.rowHeight
                    }

                    Connections {
                        target: root.model
                        function onMenuRequested(row) {
                            list.positionViewAtIndex(row, ListView.Contain)
                            const item = list.itemAtIndex(row)
                            if (item)
                                root.model.openMenu(row, item, Qt.point(48, item.height / 2), true)
                        }
                        function onScrollToTopRequested() { list.positionViewAtBeginning() }
                        function onCenterRowRequested(row) {
                            list.positionViewAtIndex(row, ListView.Center)
                        }
                        function onContentOffsetRequested(offset) {
                            const largest = Math.max(0, list.contentHeight - list.height)
                            list.contentY = list.originY + Math.max(0, Math.min(offset, largest))
                        }
                    }
                }
            }
        }
    }

    Component {
        id: endZone
        Item {
            objectName: "endZone"
            width: list.width
            readonly property bool targeted: root.model.dragId !== ""
                                             && root.model.dropIndex === root.model.count
            height: 14 + (targeted ? root.rowHeight : 0)
            Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            DropPlaceholder { visible: parent.targeted }
            SongDropArea {
                anchors.fill: parent
                listModel: root.model
                dropIndex: root.model.count
            }
        }
    }

    component SortHeader: Item {
        id: header
        property string label
        property int column
        readonly property bool active: root.model.sortColumn === column
        implicitWidth: headerRow.implicitWidth
        implicitHeight: headerRow.implicitHeight
        Row {
            id: headerRow
            spacing: 4
            Text {
                text: header.label
                textFormat: Text.PlainText
                color: root.model.sortable && header.active ? Env.accentColor : Theme.textSecondary
                font: Fonts.font(Fonts.BodySmall)
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.sortable && header.active
                name: root.model.ascending ? "arrowtriangle.up.fill" : "arrowtriangle.down.fill"
                size: 7
                color: Env.accentColor
            }
        }
        TapHandler {
            enabled: root.model.sortable
            onTapped: root.model.tapSortHeader(header.column)
        }
    }
}
