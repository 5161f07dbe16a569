import Vorrata

// A selected playlist that is no longer among the active ones.
EmptyStateView {
    objectName: "PlaylistUnavailable"
    title: "Playlist unavailable"
    systemImage: "music.note.list"
    message: "This playlist was archived or removed."
}
