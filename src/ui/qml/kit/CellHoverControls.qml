import QtQuick

// Two controls over a cell: `leading` 12 points in from the bottom-left corner, `trailing`
// 12 points in from the bottom-right.
Item {
    id: root

    property Item leading
    property Item trailing

    anchors.fill: parent

    onLeadingChanged: if (leading) leading.parent = root
    onTrailingChanged: if (trailing) trailing.parent = root

    Binding {
        target: root.leading
        property: "x"
        value: 12
        when: root.leading !== null
    }
    Binding {
        target: root.leading
        property: "y"
        value: root.height - 12 - (root.leading ? root.leading.height : 0)
        when: root.leading !== null
    }
    Binding {
        target: root.trailing
        property: "x"
        value: root.width - 12 - (root.trailing ? root.trailing.width : 0)
        when: root.trailing !== null
    }
    Binding {
        target: root.trailing
        property: "y"
        value: root.height - 12 - (root.trailing ? root.trailing.height : 0)
        when: root.trailing !== null
    }
}
