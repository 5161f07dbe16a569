import QtQuick
import QtQuick.Controls
import Vorrata

// A browse screen's search: a round button until opened, then a glowing capsule with the
// field. Escape asks to empty the text and close; the clear button asks to empty a text, or to
// close when the text is already empty. The owner (the screen's model) holds `text` and
// `expanded` and is asked to change them: the bar never writes them, so a binding to the
// owner's state stays bound however often it opens and closes.
Item {
    id: root

    property string text
    property bool expanded
    property string placeholder
    /** How wide the bar opens; a screen whose row gives it the rest of its width sets it. */
    property real openWidth: 260
    signal submitted()
    /** The person typed `text` or cleared the field. */
    signal textEdited(string text)
    signal expandRequested()
    /** Escape, or the clear button on an empty field: the owner empties the text and closes. */
    signal collapseRequested()

    /** Puts the keys in the open field (Find on a bar that is already open). */
    function focusField() {
        if (root.expanded)
            field.forceActiveFocus()
    }

    implicitWidth: expanded ? openWidth : button.implicitWidth
    implicitHeight: expanded ? bar.implicitHeight : button.implicitHeight
    // The capsule springs open from the button; closed, the button stands at once where it
    // stays, at the trailing edge with whatever sits beside it.
    Behavior on implicitWidth {
        enabled: targetValue > button.implicitWidth
        SpringAnimation { spring: 5; damping: 0.82 }
    }

    SearchButton {
        id: button
        objectName: "searchButton"
        anchors.right: parent.right
        visible: !root.expanded
        onActivated: root.expandRequested()
    }
    Rectangle {
        id: bar
        visible: root.expanded
        width: root.width
        implicitHeight: field.implicitHeight + 18
        radius: height / 2
        color: Theme.searchFill
        border.width: 1.5
        border.color: Env.accentEdge

        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Icon {
                name: "magnifyingglass"
                size: 15
                color: Env.accentColor
                anchors.verticalCenter: parent.verticalCenter
            }
            TextField {
                id: field
                objectName: "searchBarField"
                width: bar.width - 28 - 15 - 15 - 20
                background: null
                padding: 0
                topPadding: 2
                text: root.text
                onTextEdited: root.textEdited(text)
                placeholderText: root.placeholder
                placeholderTextColor: Theme.textSecondary
                color: Theme.textPrimary
                font: Fonts.font(Fonts.BodyLarge)
                focus: root.expanded
                onAccepted: root.submitted()
                Keys.onEscapePressed: (event) => {
                    root.collapseRequested()
                    event.accepted = true
                }
            }
            Icon {
                objectName: "searchBarClear"
                name: "xmark.circle.fill"
                size: 15
                width: 18
                height: 18
                color: Theme.textSecondary
                anchors.verticalCenter: parent.verticalCenter
                ToolTip.visible: clearHover.hovered
                ToolTip.text: qsTr("Clear")
                HoverHandler { id: clearHover }
                TapHandler {
                    onTapped: {
                        if (root.text.length > 0)
                            root.textEdited("")
                        else
                            root.collapseRequested()
                    }
                }
            }
        }
    }
    onExpandedChanged: if (expanded) field.forceActiveFocus()
    Component.onCompleted: if (expanded) field.forceActiveFocus()
}
