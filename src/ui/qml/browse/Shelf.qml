import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A titled row of cells that scrolls sideways (a mouse wheel over it too, while the row can
// still move that way; otherwise the wheel scrolls the page), with a "See All" button when
// `hasSeeAll`. Cells are cut at the left and right edges only.
Item {
    id: root

    property string title
    property bool hasSeeAll: false
    property alias model: row.model
    property alias delegate: row.delegate
    property real rowHeight: 220
    signal seeAll()

    implicitHeight: heading.height + 6 + rowHeight

    Item {
        id: heading
        width: parent.width
        height: titleText.implicitHeight
        Text {
            id: titleText
            objectName: "shelfTitle"
            text: Fonts.text(root.title, Fonts.TitleMedium)
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.TitleMedium)
            color: Theme.textPrimary
        }
        Text {
            objectName: "seeAll"
            visible: root.hasSeeAll
            anchors.right: parent.right
            anchors.baseline: titleText.baseline
            text: qsTr("See All")
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelMedium)
            color: Env.accentColor
            TapHandler { onTapped: root.seeAll() }
        }
    }
    ListView {
        id: row
        objectName: "shelfRow"
        x: -22
        y: heading.height + 6
        width: root.width + 44
        height: root.rowHeight
        orientation: ListView.Horizontal
        spacing: 4
        leftMargin: 16
        rightMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: OverlayScrollBar {}
        WheelScrollsSideways { flickable: row }
    }
}
