import QtQuick
import Vorrata

// The cover editor's place in the details sheet until the editor itself arrives: its title
// and a way back.
Item {
    id: editor

    property string playlistName
    signal done()

    implicitWidth: 300
    implicitHeight: 160

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cover Editor"
            textFormat: Text.PlainText
            color: "#F5F5F5"
            font: Fonts.named("OxaniumRoman-Regular", 16)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Close"
            textFormat: Text.PlainText
            color: Env.accentColor
            font: Fonts.named("OxaniumRoman-Regular", 14)
            TapHandler { onTapped: editor.done() }
        }
    }
}
