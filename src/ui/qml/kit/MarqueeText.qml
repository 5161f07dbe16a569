import QtQuick
import Vorrata

// One line of text that, when it does not fit, rests, glides left until a second copy stands
// where the first began, and starts over. The loop restarts only when the kit's marquee cycle
// changes.
Item {
    id: root

    property string text
    property font font: Fonts.font(Fonts.BodyMedium)
    property color color: Theme.textPrimary
    property real speed: 50
    property real startPause: 2
    // While nothing of the window can be seen the text rests; let go, the loop starts over.
    property bool held: false
    readonly property bool scrolling: driver.scrolls

    implicitHeight: label.implicitHeight
    clip: true

    MarqueeDriver {
        id: driver
        objectName: "driver"
        width: root.width
        textWidth: label.implicitWidth
        text: root.text
        speed: root.speed
        startPause: root.startPause
        windowVisibility: root.Window.visibility
        held: root.held
        onRestarted: {
            glide.stop()
            strip.x = 0
            if (scrolls)
                rest.restart()
            else
                rest.stop()
        }
    }
    Item {
        id: strip
        objectName: "strip"
        height: label.height
        // Both copies are text drawn as any text is, bound to the same colour and font: a
        // picture of the first, grabbed before a saved accent reached it, kept the old colour
        // on the software scene graph.
        NameText {
            id: label
            objectName: "firstCopy"
            textFormat: Text.PlainText
            text: root.text
            face: root.font
            color: root.color
        }
        NameText {
            objectName: "secondCopy"
            x: driver.distance
            textFormat: Text.PlainText
            text: root.text
            face: root.font
            color: root.color
            visible: driver.scrolls
        }
    }
    // Each pass rests, then glides; the glide is started afresh for every pass (an animator
    // inside a looping group, once stopped, would not move again when the group restarts, yet
    // keep the window drawing).
    readonly property bool looping: rest.running || glide.running
    Timer {
        id: rest
        objectName: "rest"
        interval: driver.pauseMs
        onTriggered: glide.start()
    }
    XAnimator {
        id: glide
        objectName: "glide"
        target: strip
        from: 0
        to: -driver.distance
        duration: driver.passMs
        onFinished: {
            if (driver.scrolls) {
                strip.x = 0
                rest.start()
            }
        }
    }
}
