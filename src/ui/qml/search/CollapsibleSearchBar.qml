import QtQuick
import QtQuick.Controls
import Vorrata

// A browse screen's search: a round button until opened, then a glowing capsule with the
// field. Escape empties the text and closes it; the clear button empties a text, or closes the
// bar when the text is already empty. The caller owns `text` and `expanded`.
Item {
    id: root

    property string text
    property bool expanded
    property string placeholder
    /** How wide the bar opens; a screen whose row gives it the rest of its width sets it. */
    property real openWidth: 260
    signal submitted()

    implicitWidth: expanded ? openWidth : button.implicitWidth
    implicitHeight: expanded ? bar.implicitHeight : button.implicitHeight
    Behavior on implicitWidth { SpringAnimation { spring: 5; damping: 0.82 } }

    function collapse() {
        root.text = ""
        root.expanded = false
    }

    SearchButton {
        id: button
        objectName: "searchButton"
        visible: !root.expanded
        onActivated: root.expanded = true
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
                onTextEdited: root.text = text
                placeholderText: root.placeholder
                placeholderTextColor: Theme.textSecondary
                color: Theme.textPrimary
                font: Fonts.named("OxaniumRoman-Light", 16)
                focus: root.expanded
                onAccepted: root.submitted()
                Keys.onEscapePressed: (event) => {
                    root.collapse()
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
                            root.text = ""
                        else
                            root.collapse()
                    }
                }
            }
        }
    }
    onExpandedChanged: if (expanded) field.forceActiveFocus()
    Component.onCompleted: if (expanded) field.forceActiveFocus()
}
