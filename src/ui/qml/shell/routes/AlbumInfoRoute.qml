import Vorrata
import Vorrata.App

AlbumInfoDialog {
    runner: LibraryRunner
    sheets: WindowSheets
    albumId: WindowState.albumInfo.pendingId
    onDone: WindowState.albumInfo.clear()
}
