import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// An adaptive grid of cells: as many columns of at least `minCellWidth` as fit `width`,
// filled row by row. A delegate gets the item width w as `grid.itemWidth`; the pitch is
// w + columnSpacing, so cells whose 6 point hit margins stick out on each side (HoverCell at
// x -6) tile their neighbours' hit areas without gaps when the spacing is 12.
Item {
    id: root

    property alias model: view.model
    property alias delegate: view.delegate
    property alias view: view
    property real minCellWidth: 150
    property real columnSpacing: 12
    property real rowSpacing: 16
    property real cellContentHeight: 200
    readonly property int columns: BrowseRules.gridColumns(width, minCellWidth, columnSpacing)
    readonly property real itemWidth: BrowseRules.gridItemWidth(width, minCellWidth, columnSpacing)

    GridView {
        id: view
        // n pitches of w + S make W + S, so the view is one spacing wider than the grid.
        width: root.width + root.columnSpacing
        height: root.height
        cellWidth: root.itemWidth + root.columnSpacing
        cellHeight: root.cellContentHeight + root.rowSpacing
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}
    }
}
