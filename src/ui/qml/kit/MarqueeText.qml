import QtQuick
import Vorrata

// One line of text that, when it does not fit, rests, glides left until a second copy stands
// where the first began, and starts over. The text is rendered once and shown twice; the loop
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
    NameText {
        id: label
        visible: false
        textFormat: Text.PlainText
        text: root.text
        face: root.font
        color: root.color
        layer.enabled: true
    }
    Item {
        id: strip
        objectName: "strip"
        height: label.height
        ShaderEffectSource {
            objectName: "firstCopy"
            width: label.implicitWidth
            height: label.height
            sourceItem: label
        }
        ShaderEffectSource {
            objectName: "secondCopy"
            x: driver.distance
            width: label.implicitWidth
            height: label.height
            sourceItem: label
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
