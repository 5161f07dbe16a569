#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** A song's tag columns and art path as its row holds them; NULL reads as absent. */
struct TagColumns {
    std::optional<std::string> title;
    std::optional<std::string> artistName;
    std::optional<std::string> albumName;
    std::optional<std::string> albumArtist;
    std::optional<std::string> composer;
    std::optional<std::string> genre;
    std::optional<int64_t> year;
    std::optional<int64_t> trackNumber;
    std::optional<int64_t> discNumber;
    std::optional<std::string> lyrics;
    std::optional<std::string> albumArtPath;

    bool operator==(const TagColumns&) const = default;
};

} // namespace vorrata
