import Vorrata
import Vorrata.App

// An artist opened over a screen; its id comes with the push.
ArtistDetailScreen {
    library: Library
    edits: LibraryEdits
    runner: LibraryRunner
    sheets: WindowSheets
    player: AppPlayer
    actions: Actions
    navigator: WindowState
    onBack: WindowState.pop()
    onOpenAlbum: (id) => WindowState.openAlbum(id)
}
