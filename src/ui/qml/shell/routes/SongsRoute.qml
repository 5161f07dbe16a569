import Vorrata
import Vorrata.App

SongsScreen {
    library: Library
    edits: LibraryEdits
    player: AppPlayer
    navigator: WindowState
    onAddMusic: WindowState.select(Destination.Settings)
}
