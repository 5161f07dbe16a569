#pragma once

#include "library/Album.h"
#include "library/Track.h"

#include <vector>

namespace vorrata {

/** One album of an artist's page with every song of that album, in album order. A plain value. */
struct AlbumSongs {
    Album album;
    std::vector<Track> tracks;

    /** The group's identity in lists: its album's id. */
    [[nodiscard]] const std::string& id() const noexcept { return album.id; }

    friend bool operator==(const AlbumSongs&, const AlbumSongs&) = default;
};

} // namespace vorrata
