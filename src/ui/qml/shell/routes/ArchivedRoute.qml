import Vorrata
import Vorrata.App

ArchivedPlaylistsScreen {
    library: Library
    edits: LibraryEdits
}
