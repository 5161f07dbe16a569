import QtQuick

// Takes a row of the list dragged within it, or text dragged in from another program; the model
// decides whether either is a drop it accepts at `dropIndex`.
DropArea {
    id: area

    required property var listModel
    required property int dropIndex

    // An in-window drag event brings no text of its own: a row's drag is named by its source.
    function textOf(event) {
        if (event.text !== "")
            return event.text
        return event.source && event.source.dragText !== undefined ? event.source.dragText : ""
    }

    keys: ["text/plain"]
    onEntered: (drag) => {
        if (!area.listModel.acceptsDrop(area.textOf(drag))) {
            drag.accepted = false
            return
        }
        area.listModel.enterDrop(area.dropIndex)
    }
    onExited: area.listModel.exitDrop(area.dropIndex)
    onDropped: (drop) => {
        if (area.listModel.drop(area.dropIndex, area.textOf(drop)))
            drop.acceptProposedAction()
    }
}
