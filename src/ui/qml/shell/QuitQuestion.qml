import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Asked when a quit would lose changes that neither the library nor its journal could take
// (a disk too full for either): Wait keeps the program and the changes; Quit ends it anyway.
// The question and when it shows come from the menu commands.
Popup {
    id: question

    objectName: "QuitQuestion"
    readonly property bool shown: Commands.quitQuestion !== ""

    anchors.centerIn: parent
    width: 440
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    focus: true
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: Commands.waitToQuit()

    background: DialogSurface {}

    component Choice: AbstractButton {
        id: choice
        focusPolicy: Qt.NoFocus
        leftPadding: 16
        rightPadding: 16
        topPadding: 7
        bottomPadding: 7
        contentItem: Text {
            text: choice.text
            textFormat: Text.PlainText
            font: Fonts.named("OxaniumRoman-Regular", 14)
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Theme.border
        }
    }

    contentItem: Column {
        width: question.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        NeonText {
            text: "Changes Not Saved"
            role: Fonts.HeadlineMedium
        }
        Text {
            objectName: "quitQuestionText"
            width: question.width - 48
            text: Commands.quitQuestion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.named("OxaniumRoman-Light", 14)
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            Choice {
                objectName: "quitQuestionWait"
                text: "Wait"
                onClicked: Commands.waitToQuit()
            }
            Choice {
                objectName: "quitQuestionQuit"
                text: "Quit"
                onClicked: Commands.quitAnyway()
            }
        }
    }
}
