#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorrata {

/**
 * The library item a share link is asked for, named as the library names it. Plain value;
 * any thread.
 */
struct ShareSubject {
    struct Song {
        std::string title;
        std::string artist;
        std::optional<std::string> album;
        friend bool operator==(const Song&, const Song&) = default;
    };
    struct Album {
        std::string title;
        std::string artist;
        std::optional<int64_t> trackCount;
        friend bool operator==(const Album&, const Album&) = default;
    };
    struct Artist {
        std::string name;
        friend bool operator==(const Artist&, const Artist&) = default;
    };

    std::variant<Song, Album, Artist> value;

    friend bool operator==(const ShareSubject&, const ShareSubject&) = default;

    /**
     * Whether the item may be shared at all: a song always; an album when its title and
     * then its artist are usable names; an artist when its name is.
     */
    [[nodiscard]] bool isShareable() const;

    /** "track", "album" or "artist": a song is a track in every sentence. */
    [[nodiscard]] const char* noun() const noexcept;
    /** What a correction search starts with: title, a blank and artist; an artist's name. */
    [[nodiscard]] std::string defaultQuery() const;
    [[nodiscard]] std::string notFoundMessage() const;
    [[nodiscard]] std::string foundButNoLinkMessage() const;
    /** The label of the card's correction button. */
    [[nodiscard]] std::string wrongPrompt() const;
    /** The heading of the card's search stage. */
    [[nodiscard]] std::string searchTitle() const;

    /**
     * False for a text that is empty once white space and line breaks are trimmed from its
     * ends, or that then reads, lower-cased, "various artists", "unknown artist" or "unknown
     * album"; inner blanks count as they stand.
     */
    [[nodiscard]] static bool isUsableName(std::string_view text);
};

} // namespace vorrata
