import QtQuick
import Vorrata

// The position slider with the elapsed and total times under it. A drag only previews; its
// release seeks once (the rule lives in ScrubState).
Column {
    id: root

    property Player player
    property bool held: false
    readonly property alias state: scrub

    spacing: 4

    ScrubState {
        id: scrub
        player: root.player
        held: root.held
    }

    NeonSlider {
        objectName: "scrubSlider"
        width: root.width
        value: scrub.shownFraction
        trackHeight: 3
        hitHeight: 20
        onChange: fraction => scrub.change(fraction)
        onCommit: scrub.commit()
    }
    Item {
        width: root.width
        height: elapsed.implicitHeight

        Text {
            id: elapsed
            objectName: "elapsedText"
            text: scrub.elapsedText
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
        Text {
            objectName: "totalText"
            anchors.right: parent.right
            text: scrub.totalText
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodySmall)
            color: Theme.textSecondary
        }
    }
}
