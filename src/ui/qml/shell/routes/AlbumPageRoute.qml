import Vorrata
import Vorrata.App

// An album opened over a screen; its id comes with the push.
AlbumDetailScreen {
    library: Library
    edits: LibraryEdits
    player: AppPlayer
    navigator: WindowState
    onBack: WindowState.pop()
}
