import QtQuick
import QtQuick.Controls.Basic
import Vorrata
import Vorrata.App

// Stands for the album info sheet: the album's name and artist.
ShellSheet {
    objectName: "AlbumInfoDialog"
    pending: WindowState.albumInfo.hasPending
    onDismissed: WindowState.albumInfo.clear()

    Column {
        spacing: 12
        width: 340

        Text {
            text: "AlbumInfoDialog"
            color: Theme.textPrimary
            font.pixelSize: 18
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: WindowState.albumInfo.pendingName + " - " + WindowState.albumInfo.pendingArtistName
            color: Theme.textSecondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Button {
            anchors.right: parent.right
            text: "Done"
            onClicked: WindowState.albumInfo.clear()
        }
    }
}
