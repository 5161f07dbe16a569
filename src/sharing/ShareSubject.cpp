#include "sharing/ShareSubject.h"

#include "base/UnicodeText.h"

#include <array>

namespace vorrata {

bool ShareSubject::isUsableName(std::string_view text) {
    static const std::array<std::string_view, 3> placeholders{"various artists", "unknown artist",
                                                              "unknown album"};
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
    return true;
}

} // namespace vorrata
