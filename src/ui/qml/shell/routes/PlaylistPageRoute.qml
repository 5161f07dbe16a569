import Vorrata
import Vorrata.App

// A playlist opened over a screen; its id comes with the push.
PlaylistPage {
    library: Library
    edits: LibraryEdits
    sheets: WindowSheets
    player: AppPlayer
    navigator: WindowState
    onBack: WindowState.pop()
}
