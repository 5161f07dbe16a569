import QtQuick
import Vorrata

// One line of text that, when it does not fit, rests, glides left until a second copy stands
// where the first began, and starts over. The second copy is a picture of the first; the loop
// restarts only when the kit's marquee cycle changes.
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
        // The text itself is the first copy, drawn as any text is, so a colour or font set
        // before the window first shows is the one drawn; the second copy is a picture of it.
        NameText {
            id: label
            objectName: "firstCopy"
            textFormat: Text.PlainText
            text: root.text
            face: root.font
            color: root.color
        }
        ShaderEffectSource {
            objectName: "secondCopy"
            x: driver.distance
            width: label.implicitWidth
            height: label.height
            sourceItem: label
            live: true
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
