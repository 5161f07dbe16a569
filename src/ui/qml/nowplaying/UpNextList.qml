import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// What plays after the current track: numbered rows. A short list sits still; a long one
// scrolls with the overlay bar. The rows take the song lists' clicks and keys, whose rules
// are the model's (RowClick, RowKeys); a press on the list gives it the keys.
ListView {
    id: root

    property Player player
    property NowPlayingActions menuActions
    readonly property int rowHeight: 40

    // The rows keep their place; the margin beside them holds the selection light.
    leftMargin: 8
    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: false
    activeFocusOnTab: true
    model: UpNextModel {
        id: upNext
        player: root.player
        actions: root.menuActions
    }
    ScrollBar.vertical: OverlayScrollBar {}

    Keys.onPressed: (event) => {
        const page = Math.max(1, Math.floor(root.height / root.rowHeight))
        event.accepted = upNext.pressKey(event.key, event.modifiers, page)
        if (event.accepted && upNext.currentRow >= 0)
            root.positionViewAtIndex(upNext.currentRow, ListView.Contain)
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressedChanged: if (pressed) root.forceActiveFocus()
    }
    Connections {
        target: upNext
        function onMenuRequested(row) {
            root.positionViewAtIndex(row, ListView.Contain)
            const item = root.itemAtIndex(row)
            if (item)
                upNext.openMenu(row, item, Qt.point(28, item.height / 2), true)
        }
    }

    delegate: Item {
        id: row

        required property int index
        required property int number
        required property string title
        required property string artistName
        required property string artPath
        required property bool selected

        objectName: "upNextRow"
        width: root.width - root.leftMargin
        height: root.rowHeight

        SelectionLight {
            objectName: "selectionLight"
            height: row.height + 8
            y: -4
            isOn: row.selected
        }
        Text {
            id: numberText
            x: 0
            width: 20
            anchors.verticalCenter: parent.verticalCenter
            text: row.number
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
        Artwork {
            id: art
            x: 28
            anchors.verticalCenter: parent.verticalCenter
            path: row.artPath
            size: 32
        }
        Column {
            x: 68
            width: row.width - x
            anchors.verticalCenter: parent.verticalCenter
            NameText {
                objectName: "upNextTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                face: Fonts.font(Fonts.BodySmall)
                color: Theme.textPrimary
            }
            NameText {
                width: parent.width
                text: row.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                face: Fonts.font(Fonts.LabelMedium)
                color: Theme.textSecondary
            }
        }
        // Where the keys are: drawn round the current row while the list has them.
        KeyFocusRing {
            objectName: "keyFocusRing"
            visible: root.activeFocus && upNext.currentRow === row.index
            x: -4
            width: parent.width + 4
            height: parent.height
        }
        TapHandler {
            // Each tap of a multi-click arrives on its own: single, then double from the second on.
            onTapped: (eventPoint, button) => upNext.clickRow(BrowseRules.clickKind(tapCount),
                                                              row.index)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => upNext.openMenu(row.index, row, point.position)
        }
    }
}
