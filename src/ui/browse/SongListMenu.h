#pragma once

#include "library/Playlist.h"
#include "library/Track.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/kit/RowSelection.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {

class LibraryEditChain;
class LibraryModel;
class WindowContext;

/** The page a song row's menu opens on, which decides what it offers. */
struct SongMenuPage {
    enum class Kind { Songs, Playlist, Album, Artist };
    Kind kind = Kind::Songs;
    /** The page's playlist (Kind::Playlist). */
    std::string playlistId;

    [[nodiscard]] static SongMenuPage songs() { return {}; }
    [[nodiscard]] static SongMenuPage playlist(std::string id) {
        return {Kind::Playlist, std::move(id)};
    }
    [[nodiscard]] static SongMenuPage album() { return {Kind::Album, {}}; }
    [[nodiscard]] static SongMenuPage artist() { return {Kind::Artist, {}}; }
};

/** What a song row's menu does; the page's list wires each to its model. */
struct SongMenuActions {
    std::function<bool(const std::string& songId)> isFavorite;
    /** The library's active playlists, in their order. */
    std::function<std::vector<Playlist>()> playlists;
    std::function<void(const std::string& songId)> toggleFavorite;
    std::function<void(const std::string& playlistId, const std::string& songId)> addToPlaylist;
    std::function<void(const std::string& songId, const std::string& playlistId)>
        removeFromPlaylist;
    std::function<void(const std::string& albumId)> openAlbum;
    std::function<void(const std::string& artistId)> openArtist;
    std::function<void(const Track& track)> share;
    std::function<void(const Track& track)> getInfo;
    std::function<void(const Track& track)> removeFromLibrary;
    std::function<void(const Track& track)> toggleSelection;
    std::function<void()> editSelected;
};

/** What a list's menu acts through; each may be none. */
struct SongMenuLinks {
    /** The list the menu is of: once it is gone its entries do nothing. */
    QPointer<QObject> owner;
    QPointer<LibraryModel> library;
    QPointer<LibraryEditChain> edits;
    QPointer<WindowContext> window;
};

/**
 * The actions every song list wires alike: the favourite and the playlists through the
 * library and its edit chain, the album's and artist's pages through the window. The rest
 * (share, info, removal, the selection) are the list's own.
 */
[[nodiscard]] SongMenuActions libraryMenuActions(const SongMenuLinks& links);

/**
 * The entries of a song row's menu when it opens on `page`: favourite, the user playlists to
 * add to (on the songs screen and a playlist's page), removal from the page's playlist, album
 * and artist when the song has their ids and the page is not that album's or artist's, share,
 * info, removal from the library, select or deselect, and the bulk edit once more than one
 * song is selected. Main thread only.
 */
[[nodiscard]] std::vector<NeonMenuEntry> songMenuEntries(const Track& track,
                                                         const SongMenuPage& page,
                                                         const RowSelection& selection,
                                                         const SongMenuActions& actions);

/**
 * The "Add to Playlist" submenu over `playlists`, the user's only (no "auto_" system
 * playlist), each calling `add` with its id; none when no user playlist is left.
 */
[[nodiscard]] std::optional<NeonMenuEntry>
addToPlaylistMenu(const std::vector<Playlist>& playlists,
                  const std::function<void(const std::string& playlistId)>& add);

} // namespace vorrata
