#pragma once

#include "library/Playlist.h"
#include "library/Track.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/kit/RowSelection.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/** What a song row's menu does; the window wires each to its model. */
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

/**
 * The entries of a song row's menu when it opens: favourite, the user playlists to add to (no
 * "auto_" system playlist), removal from the page's playlist (`playlistId`), album and artist
 * when the song has their ids, share, info, removal from the library, select or deselect, and
 * the bulk edit once more than one song is selected. Main thread only.
 */
[[nodiscard]] std::vector<NeonMenuEntry>
songMenuEntries(const Track& track, const std::optional<std::string>& playlistId,
                const RowSelection& selection, const SongMenuActions& actions);

} // namespace vorrata
