import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// A modal sheet over the whole window: shown while its request is pending; Escape or a click
// outside dismisses it, which the owner turns into emptying the request.
Popup {
    id: sheet

    property bool pending: false
    signal dismissed()

    anchors.centerIn: parent
    modal: true
    dim: true
    onPendingChanged: pending ? open() : close()
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    onClosed: if (pending) dismissed()

    background: Rectangle {
        radius: 12
        color: Theme.sheetFill
        border.color: Theme.divider
        border.width: 1
    }
}
