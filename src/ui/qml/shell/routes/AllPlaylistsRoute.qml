import Vorrata
import Vorrata.App

PlaylistsScreen {
    library: Library
    actions: Actions
    onOpenPlaylist: id => WindowState.push(PushedPage.Playlist, id)
}
