import QtQuick
import QtQuick.Dialogs

// The one panel through which music folders are added: a single folder, accepted with "Add".
// `chosen` gives the folder; a cancelled panel says nothing.
FolderDialog {
    id: chooser

    signal chosen(url folder)

    objectName: "FolderChooser"
    title: "Add Folder"
    acceptLabel: "Add"
    onAccepted: chooser.chosen(chooser.selectedFolder)
}
