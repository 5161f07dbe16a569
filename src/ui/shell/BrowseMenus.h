#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "ui/kit/NeonMenuEntry.h"

#include <functional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The neon context menu of an album cell, built anew at each opening: queue and shuffle
 * entries, "Share…" only for a shareable album, "Add to Playlist" with the user's playlists
 * (the "auto_" ones left out; no submenu without one), info, art and removal. Main thread.
 */
namespace AlbumMenu {

struct Actions {
    std::function<void(const Album&)> playNext;
    std::function<void(const Album&)> addToQueue;
    std::function<void(const Album&)> shuffle;
    std::function<void(const Album&)> share;
    std::function<void(const Album&, const std::string& playlistId)> addToPlaylist;
    std::function<void(const Album&)> getInfo;
    std::function<void(const Album&)> getAlbumArt;
    std::function<void(const Album&)> remove;
};

[[nodiscard]] std::vector<NeonMenuEntry>
build(const Album& album, const std::vector<Playlist>& playlists, const Actions& actions);

/** Whether the album may be shared (its name, then its artist's, are usable names). */
[[nodiscard]] bool isShareable(const Album& album);

} // namespace AlbumMenu

/** The neon context menu of an artist cell: "Share…" when shareable, then the removal. */
namespace ArtistMenu {

struct Actions {
    std::function<void(const Artist&)> share;
    std::function<void(const Artist&)> remove;
};

[[nodiscard]] std::vector<NeonMenuEntry> build(const Artist& artist, const Actions& actions);

[[nodiscard]] bool isShareable(const Artist& artist);

} // namespace ArtistMenu
} // namespace vorrata
