/*
 * Decides whether a song, album or artist is named well enough to share, and words the search text
 * and messages about it. Each message takes its word for the subject from noun, so they stay
 * consistent.
 */
#include "sharing/ShareSubject.h"

#include "base/UnicodeText.h"

#include <array>

namespace vorrata {

bool ShareSubject::isUsableName(std::string_view text) {
    // Must stay in lower case, since the name is lowered before comparison.
    static const std::array<std::string_view, 3> placeholders{"various artists", "unknown artist",
                                                              "unknown album"};
    // " Unknown Artist " is refused after trimming and lowering, but "Various Artists Live" passes
    // because whole names are compared.
    const std::string name = toLowerCase(trimWhiteSpace(text));
    if (name.empty()) {
        return false;
    }
    for (const std::string_view placeholder : placeholders) {
        if (name == placeholder) {
            return false;
        }
    }
    return true;
}

bool ShareSubject::isShareable() const {
    if (const auto* album = std::get_if<Album>(&value)) {
        return isUsableName(album->title) && isUsableName(album->artist);
    }
    if (const auto* artist = std::get_if<Artist>(&value)) {
        return isUsableName(artist->name);
    }
    // Songs pass without any check of their title or artist.
    return true;
}

const char* ShareSubject::noun() const noexcept {
    if (std::holds_alternative<Album>(value)) {
        return "album";
    }
    if (std::holds_alternative<Artist>(value)) {
        return "artist";
    }
    return "track";
}

std::string ShareSubject::defaultQuery() const {
    if (const auto* song = std::get_if<Song>(&value)) {
        return song->title + " " + song->artist;
    }
    if (const auto* album = std::get_if<Album>(&value)) {
        return album->title + " " + album->artist;
    }
    // Only an artist is left by now. std::get throws for any other alternative, so a new one needs
    // its own branch above.
    return std::get<Artist>(value).name;
}

std::string ShareSubject::notFoundMessage() const {
    return std::string("We couldn't find this ") + noun() + " on a streaming service.";
}

std::string ShareSubject::foundButNoLinkMessage() const {
    return std::string("We found the ") + noun() + ", but couldn't build its link just now.";
}

std::string ShareSubject::wrongPrompt() const {
    return std::string("Wrong ") + noun() + "? Search for it";
}

std::string ShareSubject::searchTitle() const {
    return std::string("Find the right ") + noun();
}

} // namespace vorrata
