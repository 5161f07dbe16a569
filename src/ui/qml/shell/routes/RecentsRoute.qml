import Vorrata
import Vorrata.App

RecentsScreen {
    library: Library
    player: AppPlayer
    window: WindowState
    actions: Actions
    onTop: WindowState.path.length === 0
    // The button says what it does: it opens the folder chooser, not the page that holds it.
    addMusicAction: function () { FolderChooser.open() }
    onOpenAlbum: (id) => WindowState.openAlbum(id)
    onOpenArtist: (id) => WindowState.openArtist(id)
    onOpenPlaylist: (id) => WindowState.push(PushedPage.Playlist, id)
    onShowAllPlaylists: WindowState.push(PushedPage.AllPlaylists, "")
}
