import QtQuick
import Vorrata

// One layer of the now-playing frame over a song list's row container: the tinted fill
// (behind the rows) or the outline (in front of them). Anchor it at the container's top edge,
// as wide as the container; it never takes clicks.
Item {
    id: root

    enum Part { Tint, Border }

    property NowPlayingFrameModel model
    // The playing row's index in the list as shown; -1 when the playing song is not listed.
    property int restingIndex: -1
    property real rowHeight: 0
    property int part: NowPlayingFrameLayer.Part.Tint

    readonly property rect frame: root.model
        ? root.model.rect(root.model.walkPosition, root.model.lift, root.restingIndex,
                          root.rowHeight, root.width)
        : Qt.rect(0, 0, 0, 0)

    height: 0
    enabled: false

    Rectangle {
        objectName: "frameShape"
        visible: root.frame.width > 0 && root.frame.height > 0
        x: root.frame.x
        y: root.frame.y
        width: root.frame.width
        height: root.frame.height
        radius: 6
        color: root.part === NowPlayingFrameLayer.Part.Tint
            ? Env.accentWash
            : "transparent"
        border.width: root.part === NowPlayingFrameLayer.Part.Border ? 1 : 0
        border.color: Env.accentEdge
    }
}
