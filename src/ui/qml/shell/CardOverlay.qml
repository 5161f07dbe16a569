import QtQuick
import Vorrata

// A card over the browse column: the scrim closes it on a click, Escape closes it, and the
// card sits centred above a bottom margin of 60 in the card frame (radius 12, a 1-pixel
// border of 58, 58, 70, a soft shadow). Clicks, the wheel and hover never reach what lies
// under it.
Item {
    id: overlay

    /**
     * The owner's pending request, empty while there is none. The card is made from this one
     * value: a key and a separate shown flag change one after the other, and the card made
     * between the two changes would send its first request again.
     */
    property string cardKey
    /** The card's content, made anew each time `cardKey` changes. */
    property Component card
    readonly property bool shown: cardKey !== ""
    property real cardWidth: 380
    property real cardHeight: 220

    signal closeRequested()

    visible: opacity > 0
    opacity: shown ? 1 : 0
    focus: shown
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    Keys.onEscapePressed: overlay.closeRequested()
    onShownChanged: if (shown) forceActiveFocus()

    FrostedScrim {
        objectName: "scrim"
        anchors.fill: parent

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            // Taking hover keeps the rows behind the frost from lighting under the pointer.
            hoverEnabled: true
            onClicked: overlay.closeRequested()
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Item {
        anchors.fill: parent
        anchors.bottomMargin: 60

        Rectangle {
            // The shadow: black at half opacity, 10 below the card.
            anchors.fill: frame
            anchors.topMargin: 10
            anchors.bottomMargin: -10
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.5)
            visible: loader.active
        }

        Rectangle {
            id: frame
            objectName: "cardFrame"
            anchors.centerIn: parent
            width: overlay.cardWidth
            height: overlay.cardHeight
            radius: 12
            color: Theme.cardFill
            clip: true
            visible: loader.active

            // Takes the clicks inside the card away from the scrim.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: (wheel) => wheel.accepted = true
            }

            // One delegate per request: a new key replaces the card and whatever it kept.
            Repeater {
                id: loader
                readonly property bool active: overlay.shown
                model: overlay.cardKey !== "" ? [overlay.cardKey] : []
                delegate: Loader {
                    width: frame.width
                    height: frame.height
                    sourceComponent: overlay.card
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.color: Theme.divider
                border.width: 1
            }
        }
    }
}
