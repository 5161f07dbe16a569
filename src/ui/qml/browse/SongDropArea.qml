import QtQuick

// Takes a row of the list dragged within it, or text dragged in from another program; the model
// decides whether either is a drop it accepts, and where: at `dropIndex`, or on a row (a
// `bodyHeight` given, under a gap `gapAbove` tall) before or after it by the pointer's half.
DropArea {
    id: area

    required property var listModel
    required property int dropIndex
    property real gapAbove: 0
    property real bodyHeight: -1
    // The position this area offers while the pointer is over it; -1 when none.
    property int offered: -1

    // An in-window drag event brings no text of its own: a row's drag is named by its source.
    function textOf(event) {
        if (event.text !== "")
            return event.text
        return event.source && event.source.dragText !== undefined ? event.source.dragText : ""
    }
    function indexAt(y) {
        if (area.bodyHeight < 0)
            return area.dropIndex
        return area.listModel.rowDropIndex(area.dropIndex, y, area.gapAbove + area.bodyHeight,
                                           area.gapAbove)
    }
    function offer(y) {
        const index = area.indexAt(y)
        if (index === area.offered)
            return
        area.offered = index
        area.listModel.offerDrop(area.dropIndex, index)
    }

    keys: ["text/plain"]
    onEntered: (drag) => {
        if (!area.listModel.acceptsDrop(area.textOf(drag))) {
            drag.accepted = false
            return
        }
        area.offer(drag.y)
    }
    onPositionChanged: (drag) => {
        if (area.offered >= 0)
            area.offer(drag.y)
    }
    onExited: {
        area.offered = -1
        area.listModel.exitDrop(area.dropIndex)
    }
    onDropped: (drop) => {
        const index = area.indexAt(drop.y)
        area.offered = -1
        if (area.listModel.drop(index, area.textOf(drop)))
            drop.acceptProposedAction()
    }
}
