import QtQuick
import QtQuick.Controls.Basic
import Vorrata

// The add-a-device page: while it is shown a pairing session runs, and the panel shows the
// ticket's QR code with the name the phone will get, or why no code can be shown. A phone that
// pairs meanwhile opens its own page. What shows when is the devices model's.
Item {
    id: page

    objectName: "DevicesScreen"

    property QtObject devices
    signal selectDevice(string id)

    // The panel's states, as the model numbers them.
    readonly property int stateCodePanel: 3
    readonly property int stateNothing: 6
    readonly property int panelState: devices ? devices.panelState : stateNothing

    Component.onCompleted: if (devices) devices.beginPairing()
    Component.onDestruction: if (devices) devices.endPairing()

    Connections {
        target: page.devices
        function onJustPairedDeviceIdChanged() {
            const id = page.devices.justPairedDeviceId
            if (id.length === 0)
                return
            page.selectDevice(id)
            page.devices.clearJustPairedDeviceId()
        }
    }

    Column {
        id: panel
        objectName: "addDevicePanel"
        // One share of the free height above the panel, two below.
        y: 24 + Math.max(0, page.height - 48 - height) / 3
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        NeonText {
            objectName: "addDeviceHeading"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Add a device")
            role: Fonts.HeadlineLarge
        }

        // The body keeps the code panel's size in every state; a message sits at its top.
        Item {
            width: sizeHolder.width
            height: sizeHolder.height

            CodePanel {
                id: sizeHolder
                visible: false
                enabled: false
                showsCode: false
            }
            CodePanel {
                objectName: "codePanel"
                visible: page.panelState === page.stateCodePanel
                showsCode: true
            }
            // Nothing above Try Again changes when it is pressed: the reason stays while the
            // start runs, and what came of the presses is said below it.
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                StatusLine {
                    objectName: "panelStatus"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text.length > 0
                    text: page.devices ? page.devices.panelStatus : ""
                }
                AbstractButton {
                    id: tryAgain
                    objectName: "tryServerAgainButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.devices ? page.devices.showsServerRetry : false
                    enabled: page.devices ? page.devices.canRetryServer : false
                    focusPolicy: Qt.NoFocus
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 7
                    bottomPadding: 7
                    text: page.devices ? page.devices.serverRetryText : ""
                    onClicked: page.devices.tryServerAgain()
                    contentItem: Text {
                        text: tryAgain.text
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelLarge)
                        color: tryAgain.enabled ? Theme.textPrimary : Theme.textSecondary
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: tryAgain.down ? Theme.border : "transparent"
                        border.width: 1
                        border.color: Theme.border
                    }
                }
                StatusLine {
                    objectName: "retryNote"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text.length > 0
                    text: page.devices ? page.devices.retryNote : ""
                }
            }
        }
    }

    component StatusLine: Text {
        width: Math.min(360, implicitWidth)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Fonts.font(Fonts.BodyLarge)
        color: Theme.textPrimary
    }

    component CodePanel: Column {
        id: code
        property bool showsCode
        readonly property bool hasPicture: showsCode && page.devices && page.devices.hasQrImage
        spacing: 20

        Column {
            width: 252
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            Text {
                text: qsTr("Name this device")
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.LabelMedium)
                color: Theme.textSecondary
            }
            FieldChrome {
                width: 252
                maxWidth: 252
                TextField {
                    objectName: "pairingNameField"
                    anchors.fill: parent
                    background: null
                    padding: 0
                    placeholderText: qsTr("e.g. %1's Phone").arg(qsTr("Maya"))
                    placeholderTextColor: Theme.textSecondary
                    color: Theme.textPrimary
                    font: Fonts.font(Fonts.BodyMedium)
                    inputMethodHints: Qt.ImhNoPredictiveText
                    text: code.showsCode && page.devices ? page.devices.pairingName : ""
                    onTextEdited: if (page.devices) page.devices.pairingName = text
                }
            }
        }
        Rectangle {
            objectName: "codeCard"
            visible: !code.showsCode || code.hasPicture
            anchors.horizontalCenter: parent.horizontalCenter
            width: 252
            height: 252
            radius: 12
            color: code.showsCode ? "white" : "transparent"
            Image {
                objectName: "codeImage"
                x: 16
                y: 16
                width: 220
                height: 220
                smooth: false
                mipmap: false
                cache: false
                fillMode: Image.Stretch
                // Named anew for every ticket shown: the link itself stays in the model.
                source: code.hasPicture
                        ? "image://pairing/" + page.devices.pairingPicture : ""
            }
        }
        StatusLine {
            visible: code.showsCode && !code.hasPicture
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Couldn't make a code. Trying again.")
        }
        StatusLine {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("On your phone, tap Sync and scan this code.")
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Waiting for a phone to scan...")
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
            color: Theme.textSecondary
        }
    }
}
