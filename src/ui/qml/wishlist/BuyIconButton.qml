import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A small round button that opens a place to buy a song; its icon is its child.
Item {
    id: button

    property string tip
    signal clicked()

    width: 26
    height: 26
    ToolTip.visible: hover.hovered
    ToolTip.text: button.tip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: hover.hovered ? Theme.withAlpha(Theme.textStrong, 0.1) : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: button.clicked() }
}
