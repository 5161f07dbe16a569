#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/PlaybackContext.h"
#include "library/Playlist.h"
#include "library/Track.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorrata {

/** Where search drilled in: an album, an artist or a playlist, as it was then. */
using SearchDest = std::variant<Album, Artist, Playlist>;

/** The id of a destination's album, artist or playlist. */
[[nodiscard]] const std::string& searchDestId(const SearchDest& dest);
/** The name shown on the back row of a destination's page. */
[[nodiscard]] const std::string& searchDestName(const SearchDest& dest);

/**
 * A song, with what playing it starts: the song is the queue's entry at `index`, so a page of
 * 10,000 rows shares one list of songs instead of holding a copy per row. The rows of one
 * page share one queue.
 */
struct SearchSong {
    std::shared_ptr<const std::vector<Track>> queue;
    int64_t index = 0;
    PlaybackContext context = PlaybackContext::songs();

    [[nodiscard]] const Track& track() const { return (*queue)[static_cast<size_t>(index)]; }

    friend bool operator==(const SearchSong& a, const SearchSong& b) {
        return a.index == b.index && a.context == b.context &&
               (a.queue == b.queue || (a.queue && b.queue && *a.queue == *b.queue));
    }
};

/** One row of search results as the overlay draws it and acts on it. */
struct SearchRow {
    enum class Shape { Square, Rounded, Circle };

    using Song = SearchSong;
    using Kind = std::variant<Song, Album, Artist, Playlist>;

    std::string id; // unique within one list of rows
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> artPath;
    Shape shape = Shape::Square;
    std::string typeLabel; // "SONG", "ALBUM", "ARTIST", "PLAYLIST"; empty on album-style rows
    Kind kind;
    bool albumStyle = false; // a numbered song of an album or playlist page
    std::optional<int64_t> trackNumber;
    std::optional<std::string> duration;
    std::optional<std::string> sectionHeaderAbove; // "Albums" or "Songs"

    friend bool operator==(const SearchRow& a, const SearchRow& b) {
        return a.id == b.id && a.name == b.name && a.subtitle == b.subtitle &&
               a.artPath == b.artPath && a.shape == b.shape && a.typeLabel == b.typeLabel &&
               a.albumStyle == b.albumStyle && a.trackNumber == b.trackNumber &&
               a.duration == b.duration && a.sectionHeaderAbove == b.sectionHeaderAbove &&
               a.kind == b.kind;
    }

    /** The row of an artist: its name and album and song counts, as a circle. */
    [[nodiscard]] static SearchRow artistRow(const Artist& artist);
};

} // namespace vorrata
