#include "ui/browse/SongListMenu.h"

namespace vorrata {

namespace {

// Each entry calls its action only if the window wired one.
template <typename Action, typename... Args>
NeonMenuEntry::Handler bind(const Action& action, Args... args) {
    return [action, args...] {
        if (action) {
            action(args...);
        }
    };
}

} // namespace

std::vector<NeonMenuEntry> songMenuEntries(const Track& track,
                                           const std::optional<std::string>& playlistId,
                                           const RowSelection& selection,
                                           const SongMenuActions& actions) {
    std::vector<NeonMenuEntry> entries;
    const bool favorite = actions.isFavorite && actions.isFavorite(track.id);
    entries.push_back(
        NeonMenuEntry::action(favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"),
                              true, bind(actions.toggleFavorite, track.id)));

    std::vector<NeonMenuEntry> targets;
    if (actions.playlists) {
        for (const Playlist& playlist : actions.playlists()) {
            if (playlist.id.rfind("auto_", 0) == 0) {
                continue;
            }
            targets.push_back(
                NeonMenuEntry::action(QString::fromStdString(playlist.name), true,
                                      bind(actions.addToPlaylist, playlist.id, track.id)));
        }
    }
    if (!targets.empty()) {
        entries.push_back(
            NeonMenuEntry::submenu(QStringLiteral("Add to Playlist"), std::move(targets)));
    }
    if (playlistId) {
        entries.push_back(
            NeonMenuEntry::action(QStringLiteral("Remove from Playlist"), true,
                                  bind(actions.removeFromPlaylist, track.id, *playlistId)));
    }
    entries.push_back(NeonMenuEntry::separator());
    if (!track.albumId.empty()) {
        entries.push_back(NeonMenuEntry::action(QStringLiteral("Go to Album"), true,
                                                bind(actions.openAlbum, track.albumId)));
    }
    if (!track.artistId.empty()) {
        entries.push_back(NeonMenuEntry::action(QStringLiteral("Go to Artist"), true,
                                                bind(actions.openArtist, track.artistId)));
    }
    entries.push_back(
        NeonMenuEntry::action(QStringLiteral("Share\u2026"), true, bind(actions.share, track)));
    entries.push_back(NeonMenuEntry::separator());
    entries.push_back(
        NeonMenuEntry::action(QStringLiteral("Get Info"), true, bind(actions.getInfo, track)));
    entries.push_back(NeonMenuEntry::action(QStringLiteral("Remove from Library"), true,
                                            bind(actions.removeFromLibrary, track)));
    entries.push_back(NeonMenuEntry::separator());
    entries.push_back(NeonMenuEntry::action(
        selection.contains(track.id) ? QStringLiteral("Deselect") : QStringLiteral("Select"), true,
        bind(actions.toggleSelection, track)));
    if (selection.size() > 1) {
        entries.push_back(NeonMenuEntry::action(
            QStringLiteral("Edit %1 Tracks").arg(static_cast<qulonglong>(selection.size())), true,
            bind(actions.editSelected)));
    }
    return entries;
}

} // namespace vorrata
