import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// The account block: the sign-in form, the pending card or the account card, as the account
// model's state says. Every rule comes from SignIn and Account; the view only draws.
Column {
    id: section

    objectName: "accountSettingsSection"
    spacing: 12

    readonly property color light: Theme.textPrimary
    readonly property color dim: Theme.textSecondary
    readonly property color errorRed: Theme.danger
    readonly property color accent: Env.accentColor

    component Label: Text {
        textFormat: Text.PlainText
        font: Fonts.font(Fonts.LabelMedium)
        color: section.dim
    }
    component Field: TextInput {
        width: parent ? parent.width : 0
        clip: true
        font: Fonts.font(Fonts.BodyMedium)
        color: section.light
        selectByMouse: true
        property string placeholder
        Text {
            visible: parent.text.length === 0
            text: parent.placeholder
            textFormat: Text.PlainText
            font: parent.font
            color: Theme.placeholderText
        }
    }
    component SignOutButton: Item {
        objectName: "signOutButton"
        implicitWidth: signOutLabel.implicitWidth + 28
        implicitHeight: signOutLabel.implicitHeight + 12
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Theme.border
        }
        Text {
            id: signOutLabel
            anchors.centerIn: parent
            text: "Sign Out"
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.LabelLarge)
            color: section.light
        }
        MouseArea {
            anchors.fill: parent
            onClicked: Account.requestSignOut()
        }
    }

    Text {
        objectName: "keyringNote"
        visible: Account.keyringNote.length > 0
        width: parent.width
        text: Account.keyringNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.font(Fonts.BodyMedium)
        color: section.errorRed
    }

    // Sign-in form (signed out or working)
    Column {
        objectName: "signInForm"
        visible: Account.state === "signedOut" || Account.state === "working"
        width: parent.width
        spacing: 12
        Column {
            width: Math.min(360, parent.width)
            spacing: 5
            Label { text: "Email" }
            FieldChrome {
                width: parent.width
                Field {
                    id: emailField
                    objectName: "emailField"
                    anchors.verticalCenter: parent.verticalCenter
                    placeholder: "you@example.com"
                    text: SignIn.email
                    onTextEdited: SignIn.email = text
                }
            }
        }
        Column {
            width: Math.min(360, parent.width)
            spacing: 5
            Label { text: "Password" }
            FieldChrome {
                width: parent.width
                Field {
                    id: passwordField
                    objectName: "passwordField"
                    anchors.verticalCenter: parent.verticalCenter
                    placeholder: "Password"
                    echoMode: TextInput.Password
                    text: SignIn.password
                    onTextEdited: SignIn.password = text
                    Keys.onReturnPressed: SignIn.submit()
                    Keys.onEnterPressed: SignIn.submit()
                }
            }
        }
        // Its line is kept while empty: a failed sign-in that pushed the button down would
        // move it from under the pointer for the next try.
        Text {
            objectName: "signInError"
            opacity: Account.errorMessage.length > 0 ? 1 : 0
            text: Account.errorMessage
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
            color: section.errorRed
        }
        Item {
            objectName: "signInButton"
            implicitWidth: signInRow.implicitWidth + 28
            implicitHeight: signInRow.implicitHeight + 12
            opacity: SignIn.buttonOpacity
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: section.accent
            }
            Row {
                id: signInRow
                anchors.centerIn: parent
                spacing: 6
                BusyIndicator {
                    visible: SignIn.working
                    running: SignIn.working
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: SignIn.buttonLabel
                    textFormat: Text.PlainText
                    font: Fonts.font(Fonts.LabelLarge)
                    color: Theme.onAccent
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: SignIn.submit()
            }
        }
        Row {
            spacing: 20
            topPadding: 4
            Text {
                objectName: "joinLink"
                text: "Need an account?"
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.LabelMedium)
                color: section.accent
                TapHandler { onTapped: SignIn.openJoin() }
            }
            Text {
                objectName: "forgotLink"
                text: "Forgot password?"
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.LabelMedium)
                color: section.accent
                TapHandler { onTapped: SignIn.openForgot() }
            }
        }
    }

    // Pending card
    Column {
        objectName: "pendingCard"
        visible: Account.state === "signedInPendingProfile"
        spacing: 8
        Text {
            text: "Signed in"
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.TitleLarge)
            color: section.light
        }
        Text {
            text: "Loading your account..."
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
            color: section.dim
        }
        Item { width: 1; height: 4 }
        SignOutButton {}
    }

    // Account card
    Column {
        objectName: "accountCard"
        visible: Account.state === "signedIn"
        spacing: 8
        Row {
            spacing: 8
            Text {
                objectName: "accountName"
                anchors.verticalCenter: parent.verticalCenter
                text: Account.displayName
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.TitleLarge)
                color: section.light
            }
            Rectangle {
                objectName: "verifiedBadge"
                visible: Account.emailVerified
                anchors.verticalCenter: parent.verticalCenter
                width: badgeRow.implicitWidth + 16
                height: badgeRow.implicitHeight + 6
                radius: height / 2
                color: Theme.magentaWash
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        name: "checkmark.seal.fill"
                        size: 12
                        color: Theme.magentaTint
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: "Verified"
                        textFormat: Text.PlainText
                        font: Fonts.font(Fonts.LabelMedium)
                        color: Theme.magentaTint
                    }
                }
            }
        }
        Text {
            objectName: "accountEmail"
            text: Account.email
            textFormat: Text.PlainText
            font: Fonts.font(Fonts.BodyMedium)
            color: section.dim
        }
        Item { width: 1; height: 4 }
        SignOutButton {}
    }
}
