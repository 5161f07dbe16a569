import QtQuick
import Vorrata

// One cell of a detail list: the disc divider when the row starts a disc (14 points above it
// unless it is the list's first row), then the padded row with its selection light and
// playing box. Clicks and the menu go to the page's DetailTrackList.
Column {
    id: cell

    required property int index
    required property string trackId
    required property string number
    required property string title
    required property string secondary
    required property bool showsSecondary
    required property string duration
    required property int disc
    required property bool discPadded
    required property bool selected
    required property bool playing
    property DetailTrackList list
    // The page-list index of this row (the artist page adds its group's start).
    property int pageIndex: index
    // The list has the keys and this is their row: it is drawn round.
    property bool keysShown: false

    Item {
        visible: cell.disc > 0
        width: cell.width
        height: visible ? divider.implicitHeight + (cell.discPadded ? 14 : 0) : 0
        DiscDivider {
            id: divider
            objectName: "discDivider"
            y: cell.discPadded ? 14 : 0
            number: cell.disc
        }
    }
    RowSelectionHighlight {
        objectName: "trackRow"
        width: cell.width
        isSelected: cell.selected
        isPlaying: cell.playing
        TrackRow {
            width: parent.width
            height: 48
            number: cell.number
            title: cell.title
            secondary: cell.secondary
            showsSecondary: cell.showsSecondary
            duration: cell.duration
            onClicked: (kind) => cell.list.clickRow(kind, cell.pageIndex)
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point) => cell.list.openMenu(cell.pageIndex, parent,
                                                        point.position)
            }
        }
        KeyFocusRing {
            objectName: "keyFocusRing"
            visible: cell.keysShown
            width: parent.width
            height: 48
        }
    }
}
