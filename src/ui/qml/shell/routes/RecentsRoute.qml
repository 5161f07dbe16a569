import Vorrata
import Vorrata.App

RecentsScreen {
    library: Library
    player: AppPlayer
    window: WindowState
    actions: Actions
    onTop: WindowState.path.length === 0
    addMusicAction: function () { WindowState.selectNamed("settings") }
    onOpenAlbum: (id) => WindowState.openAlbum(id)
    onOpenArtist: (id) => WindowState.openArtist(id)
    onOpenPlaylist: (id) => WindowState.pushNamed("playlist", id)
    onShowAllPlaylists: WindowState.pushNamed("allPlaylists", "")
}
