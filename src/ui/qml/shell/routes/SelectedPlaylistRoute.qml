import Vorrata
import Vorrata.App

// The playlist chosen in the sidebar: its page without a way back.
PlaylistPage {
    library: Library
    edits: LibraryEdits
    sheets: WindowSheets
    player: AppPlayer
    navigator: WindowState
    playlistId: WindowState.selectionId
    hasBack: false
}
