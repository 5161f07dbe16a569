import Vorrata
import Vorrata.App

// A playlist opened over a screen; its id comes with the push.
PlaylistPage {
    library: Library
    edits: LibraryEdits
    player: AppPlayer
    navigator: WindowState
    onBack: WindowState.pop()
}
