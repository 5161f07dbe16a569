import QtQuick

// The very top of a browse screen's scroll content. A screen returns to the top with its
// view's positionViewAtBeginning(); this marker only keeps the place visible in the layout.
Item {
    objectName: "browse-scroll-top"
    height: 0
}
