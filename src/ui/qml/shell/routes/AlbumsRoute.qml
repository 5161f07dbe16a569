import Vorrata
import Vorrata.App

AlbumsScreen {
    library: Library
    actions: Actions
    onTop: WindowState.path.length === 0
    navigator: WindowState
    onOpenAlbum: (id) => WindowState.openAlbum(id)
    onAddMusic: WindowState.select(Destination.Settings)
}
