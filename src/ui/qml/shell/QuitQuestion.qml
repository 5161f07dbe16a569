import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Asked before a quit would lose something: changes an open sheet holds (Save, Don't Save,
// Cancel) or changes that neither the library nor its journal could take, on a disk too full
// for either (Wait keeps the program and the changes; Quit ends it anyway). The question, its
// choices and when it shows come from the menu commands.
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

    contentItem: Column {
        width: question.width
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        bottomPadding: 18
        spacing: 12

        NeonText {
            objectName: "quitQuestionTitle"
            text: Commands.quitQuestionTitle
            role: Fonts.HeadlineMedium
        }
        Text {
            objectName: "quitQuestionText"
            width: question.width - 48
            text: Commands.quitQuestion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font(Fonts.BodyMedium)
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            Repeater {
                model: Commands.quitChoices
                SheetButton {
                    required property var modelData
                    objectName: "quitQuestion" + modelData.name
                    text: modelData.text
                    prominent: modelData.prominent
                    onClicked: Commands.answerQuitQuestion(modelData.name)
                }
            }
        }
    }
}
