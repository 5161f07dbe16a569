import QtQuick
import Vorrata

// One song of the list: artwork (a click plays from here), title over artist, album and
// duration; a song the library has not stored in its place yet (a playlist's add on a full
// disk) says so under its album. Clicks select or play by their modifiers, a right click asks
// for the menu, and in a reorderable list the row drags and opens a 48 px gap when a drag
// hovers it.
Item {
    id: row

    required property int index
    required property string songId
    required property string title
    required property string artist
    required property string album
    required property string duration
    required property string artPath
    required property bool selected
    required property bool unsaved
    required property SongListModel listModel
    required property var columns

    readonly property bool targeted: listModel.dragId !== "" && listModel.dropIndex === index
    readonly property real gap: targeted ? 48 : 0
    property bool hovered: hover.hovered

    height: 48 + gap
    Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    DropPlaceholder {
        visible: row.targeted
    }

    Item {
        id: body
        objectName: "rowBody"
        y: row.gap
        width: row.width
        height: 48

        // What the row's own drag carries, read by the drop areas (see SongDropArea).
        readonly property string dragText: row.songId

        Drag.active: dragHandler.active
        Drag.mimeData: ({ "text/plain": row.songId })
        Drag.keys: ["text/plain"]
        // The targets hear the point under the pointer, wherever the row was taken.
        Drag.hotSpot.x: dragHandler.centroid.pressPosition.x
        Drag.hotSpot.y: dragHandler.centroid.pressPosition.y

        // The hover tint; a selected row shows the selection light instead (below).
        Rectangle {
            objectName: "hoverTint"
            anchors.fill: parent
            radius: 6
            color: row.hovered
                   ? Theme.withAlpha(Env.accentDarkShade, 0.18)
                   : "transparent"
        }
        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Artwork {
                id: art
                path: row.artPath
                size: 36
                hovered: artHover.hovered
                HoverHandler { id: artHover }
                TapHandler {
                    onTapped: row.listModel.artClick(row.index)
                }
                Icon {
                    anchors.centerIn: parent
                    visible: artHover.hovered
                    name: "play.fill"
                    size: 15
                    color: Env.accentColor
                }
            }
            Column {
                width: row.columns[0]
                anchors.verticalCenter: parent.verticalCenter
                NameText {
                    width: parent.width
                    elide: Text.ElideRight
                    text: row.title
                    textFormat: Text.PlainText
                    color: row.hovered ? Env.accentColor : Theme.textPrimary
                    face: Fonts.font(Fonts.LabelLarge)
                }
                NameText {
                    width: parent.width
                    elide: Text.ElideRight
                    text: row.artist
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    face: Fonts.font(Fonts.BodySmall)
                }
            }
            Column {
                width: row.columns[1]
                anchors.verticalCenter: parent.verticalCenter
                NameText {
                    width: parent.width
                    elide: Text.ElideRight
                    text: row.album
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    face: Fonts.font(Fonts.BodySmall)
                }
                Text {
                    objectName: "notSavedMark"
                    visible: row.unsaved
                    width: parent.width
                    elide: Text.ElideRight
                    text: "Not saved yet"
                    textFormat: Text.PlainText
                    color: Env.accentColor
                    font: Fonts.named(Fonts.OxaniumLight, 11)
                }
            }
            Text {
                width: 60
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.duration
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font: Fonts.font(Fonts.BodySmall)
            }
        }

        // The track rows' glowing bar just outside the leading edge; the list lets it bleed out.
        SelectionLight {
            objectName: "selectionLight"
            height: body.height
            isOn: row.selected
        }

        HoverHandler { id: hover }
        TapHandler {
            objectName: "rowTap"
            acceptedButtons: Qt.LeftButton
            gesturePolicy: TapHandler.DragThreshold
            // The modifiers held at delivery, as the track rows read them.
            onTapped: row.listModel.click(BrowseRules.clickKind(tapCount), row.index)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => row.listModel.openMenu(row.index, body, point.position)
        }
        DragHandler {
            id: dragHandler
            enabled: row.listModel.reorderable
            target: body
            // Sideways too: a song dragged out to a sidebar playlist is added there.
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onActiveChanged: {
                if (active) {
                    row.z = 10
                    row.listModel.beginDrag(row.songId)
                } else {
                    body.Drag.drop()
                    // A drag that ended outside every drop target is forgotten.
                    row.listModel.endDrag()
                    row.z = 0
                    body.x = 0
                    body.y = Qt.binding(() => row.gap)
                }
            }
        }
    }

    // While the row is dragged it is drawn over the whole window: the list and its column clip
    // what lies outside them, and a row dragged out to a sidebar playlist would pass under the
    // sidebar. The body itself moves on, hidden, for the drop areas to hear.
    ShaderEffectSource {
        id: dragPicture
        objectName: "dragPicture"
        readonly property Item over: row.Window.window ? row.Window.window.contentItem : null
        parent: dragHandler.active && over ? over : row
        visible: dragHandler.active
        z: 1000
        width: body.width
        height: body.height
        sourceItem: dragHandler.active ? body : null
        hideSource: dragHandler.active
        function follow() {
            if (!dragHandler.active || parent !== over)
                return
            const at = body.mapToItem(over, 0, 0)
            x = at.x
            y = at.y
        }
        onParentChanged: follow()
        Connections {
            target: body
            enabled: dragHandler.active
            function onXChanged() { dragPicture.follow() }
            function onYChanged() { dragPicture.follow() }
        }
        // A gap opening above moves the row, and the body with it.
        Connections {
            target: row
            enabled: dragHandler.active
            function onYChanged() { dragPicture.follow() }
        }
    }

    SongDropArea {
        anchors.fill: parent
        listModel: row.listModel
        dropIndex: row.index
        gapAbove: row.gap
        bodyHeight: body.height
    }
}
