import Vorrata
import Vorrata.App

ArtistsScreen {
    library: Library
    actions: Actions
    onTop: WindowState.path.length === 0
    navigator: WindowState
    onOpenArtist: (id) => WindowState.openArtist(id)
    onAddMusic: WindowState.select(Destination.Settings)
}
