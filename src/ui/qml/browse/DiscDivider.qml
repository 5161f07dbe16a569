import QtQuick
import Vorrata

// "DISC 2" above the first song of each disc of a multi-disc list.
Text {
    property int number

    leftPadding: 8
    bottomPadding: 4
    text: qsTr("DISC %1").arg(number)
    textFormat: Text.PlainText
    font: Fonts.font(Fonts.LabelMedium)
    color: Theme.textSecondary
}
