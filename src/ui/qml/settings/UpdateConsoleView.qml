import QtQuick
import Vorrata
import Vorrata.App

// The update console: the transcript of UpdateConsole in a black panel that opens while a run
// is shown, the prompt with its blinking cursor while the question is open, and no scrolling
// by hand (the transcript follows its last line by itself).
FocusScope {
    id: consoleView

    objectName: "updateConsole"
    readonly property font mono: Fonts.mono(13)

    height: UpdateConsole.expanded ? 150 : 0
    opacity: UpdateConsole.expanded ? 1 : 0
    clip: true
    Behavior on height { NumberAnimation { duration: 750; easing.type: Easing.InOutQuad } }
    Behavior on opacity { NumberAnimation { duration: 750; easing.type: Easing.InOutQuad } }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.consoleFill
        border.width: 1
        border.color: Theme.border
    }

    Flickable {
        id: transcript
        objectName: "transcript"
        anchors.fill: parent
        anchors.margins: 14
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: false
        clip: true

        function toBottom() {
            contentY = Math.max(0, contentHeight - height)
        }
        onContentHeightChanged: toBottom()

        Column {
            id: column
            width: transcript.width
            spacing: 3

            Repeater {
                model: UpdateConsole.lines
                delegate: Text {
                    width: column.width
                    text: model.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: consoleView.mono
                    color: Theme.textSecondary
                }
            }
            Row {
                objectName: "prompt"
                visible: UpdateConsole.showShell
                Text {
                    text: "user ~ # "
                    textFormat: Text.PlainText
                    font: consoleView.mono
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "typed"
                    text: UpdateConsole.typed
                    textFormat: Text.PlainText
                    font: consoleView.mono
                    color: Env.accentColor
                }
                Rectangle {
                    id: cursor
                    visible: UpdateConsole.awaitingAnswer
                    width: 7
                    height: 16
                    color: Env.accentColor
                    opacity: SettingsRules.cursorLit(Date.now() / 1000) ? 1 : 0
                    Timer {
                        interval: 500
                        repeat: true
                        running: cursor.visible
                        onTriggered: cursor.opacity = SettingsRules.cursorLit(Date.now() / 1000) ? 1 : 0
                    }
                }
            }
        }
    }

    Connections {
        target: UpdateConsole
        function onRevisionChanged() { transcript.toBottom() }
        function onShowShellChanged() {
            transcript.toBottom()
            if (UpdateConsole.showShell)
                consoleView.forceActiveFocus()
        }
    }

    // The wheel never moves the transcript, and the blocker never takes the focus.
    WheelHandler {
        objectName: "wheelBlocker"
        onWheel: event => event.accepted = true
    }

    Keys.onPressed: event => {
        event.accepted = UpdateConsole.handleKey(event.key, event.text)
    }
}
