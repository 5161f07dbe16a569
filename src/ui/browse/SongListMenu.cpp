/*
 * Builds the entries of a song row's menu and the actions behind them. A list takes the shared
 * actions from libraryMenuActions, adds its own to the same SongMenuActions, then passes that to
 * songMenuEntries, which chooses entries by page, track and selection. Labels are settled when the
 * menu is built, while the library, edit chain and window are looked up through weak pointers each
 * time an action runs.
 */
#include "ui/browse/SongListMenu.h"

#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

namespace vorrata {

namespace {

// Each entry calls its action only if the window wired one.
template <typename Action, typename... Args>
NeonMenuEntry::Handler bind(const Action& action, Args... args) {
    // The action and its arguments are copied into the handler, so an entry stays valid after the
    // track, page and actions it was built from are gone.
    return [action, args...] {
        if (action) {
            action(args...);
        }
    };
}

} // namespace

// Sets only the actions that need the library, the edit chain or the window. The others stay empty
// until the list fills them in, and bind turns an empty one into an entry that does nothing.
SongMenuActions libraryMenuActions(const SongMenuLinks& links) {
    SongMenuActions actions;
    actions.isFavorite = [links](const std::string& id) {
        return links.owner && links.library && links.library->favoriteIds().count(id) > 0;
    };
    actions.playlists = [links] {
        return links.owner && links.library ? links.library->playlists() : std::vector<Playlist>();
    };
    // Looked up at each call: null once the owner or the chain is gone, which the callers below
    // take as nothing to do.
    const auto edits = [links]() -> LibraryEditChain* {
        return links.owner ? links.edits.data() : nullptr;
    };
    actions.toggleFavorite = [edits](const std::string& id) {
        if (LibraryEditChain* chain = edits()) {
            chain->startSetFavorite(QString::fromStdString(id));
        }
    };
    // The playlist comes first here and the song first in removeFromPlaylist, while the chain
    // takes the song first in both. All are strings, so a swapped pair would still compile.
    actions.addToPlaylist = [edits](const std::string& playlistId, const std::string& songId) {
        if (LibraryEditChain* chain = edits()) {
            chain->startAddToPlaylist(QString::fromStdString(songId),
                                      QString::fromStdString(playlistId));
        }
    };
    actions.removeFromPlaylist = [edits](const std::string& songId, const std::string& playlistId) {
        if (LibraryEditChain* chain = edits()) {
            chain->startRemoveFromPlaylist(QString::fromStdString(songId),
                                           QString::fromStdString(playlistId));
        }
    };
    const auto window = [links]() -> WindowContext* {
        return links.owner ? links.window.data() : nullptr;
    };
    actions.openAlbum = [window](const std::string& id) {
        if (WindowContext* context = window()) {
            context->openAlbum(QString::fromStdString(id));
        }
    };
    actions.openArtist = [window](const std::string& id) {
        if (WindowContext* context = window()) {
            context->openArtist(QString::fromStdString(id));
        }
    };
    return actions;
}

std::optional<NeonMenuEntry>
addToPlaylistMenu(const std::vector<Playlist>& playlists,
                  const std::function<void(const std::string& playlistId)>& add) {
    std::vector<NeonMenuEntry> targets;
    for (const Playlist& playlist : playlists) {
        // Only the start of the id counts: "auto_x" is left out, "my_auto_x" stays.
        if (playlist.id.starts_with("auto_")) {
            continue;
        }
        targets.push_back(NeonMenuEntry::action(QString::fromStdString(playlist.name), true,
                                                bind(add, playlist.id)));
    }
    // With nothing but system playlists the caller gets no entry at all, rather than a submenu
    // that opens empty.
    if (targets.empty()) {
        return std::nullopt;
    }
    return NeonMenuEntry::submenu(QStringLiteral("Add to Playlist"), std::move(targets));
}

std::vector<NeonMenuEntry> songMenuEntries(const Track& track, const SongMenuPage& page,
                                           const RowSelection& selection,
                                           const SongMenuActions& actions) {
    using Kind = SongMenuPage::Kind;
    std::vector<NeonMenuEntry> entries;
    // Without an isFavorite action the song counts as not a favourite and the entry reads
    // "Favorite".
    const bool favorite = actions.isFavorite && actions.isFavorite(track.id);
    entries.push_back(
        NeonMenuEntry::action(favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"),
                              true, bind(actions.toggleFavorite, track.id)));

    // The playlists action is called right here, not through bind, so it has to be checked first:
    // calling an empty std::function throws.
    if ((page.kind == Kind::Songs || page.kind == Kind::Playlist) && actions.playlists) {
        std::optional<NeonMenuEntry> add =
            addToPlaylistMenu(actions.playlists(), [add = actions.addToPlaylist,
                                                    songId = track.id](const std::string& id) {
                // The wiring is checked here because the lambda itself is never empty, so the
                // check in bind would pass even with no addToPlaylist set.
                if (add) {
                    add(id, songId);
                }
            });
        if (add) {
            entries.push_back(std::move(*add));
        }
    }
    if (page.kind == Kind::Playlist) {
        entries.push_back(
            NeonMenuEntry::action(QStringLiteral("Remove from Playlist"), true,
                                  bind(actions.removeFromPlaylist, track.id, page.playlistId)));
    }
    // Share, Get Info and the select entry are added unconditionally after their separators, so
    // two separators never meet, even for a song with neither album nor artist id.
    entries.push_back(NeonMenuEntry::separator());
    if (!track.albumId.empty() && page.kind != Kind::Album) {
        entries.push_back(NeonMenuEntry::action(QStringLiteral("Go to Album"), true,
                                                bind(actions.openAlbum, track.albumId)));
    }
    if (!track.artistId.empty() && page.kind != Kind::Artist) {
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
    // With one song selected there is no bulk entry; with three it reads "Edit 3 Tracks". The
    // count is the one at building time.
    if (selection.size() > 1) {
        entries.push_back(NeonMenuEntry::action(
            QStringLiteral("Edit %1 Tracks").arg(static_cast<qulonglong>(selection.size())), true,
            bind(actions.editSelected)));
    }
    return entries;
}

} // namespace vorrata
