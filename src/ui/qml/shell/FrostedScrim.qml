import QtQuick

// The dimming backdrop under a card: a frosted layer under black at 45 % opacity. It draws
// only; whoever places it decides what a click on it does.
Item {
    objectName: "FrostedScrim"

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.16, 0.16, 0.19, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
    }
}
