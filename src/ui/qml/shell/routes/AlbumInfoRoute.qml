import Vorrata
import Vorrata.App

AlbumInfoDialog {
    runner: LibraryRunner
    albumId: WindowState.albumInfo.pendingId
    onDone: WindowState.albumInfo.clear()
}
