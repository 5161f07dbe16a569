#pragma once

#include <optional>
#include <string>

namespace vorrata {

/** One song of the music catalogue's search, as the wishlist shows and adds it. A plain value. */
struct SongSearchResult {
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    /** Address of the cover picture. */
    std::optional<std::string> artworkUrl;
    /** Address of the song's page in the catalogue. */
    std::string appleUrl;
    /** Address of a short preview clip. */
    std::optional<std::string> previewUrl;

    bool operator==(const SongSearchResult&) const = default;
};

} // namespace vorrata
