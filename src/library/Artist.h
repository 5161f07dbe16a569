/*
 * Holds one artist's details as a plain value that can be compared and used as a hash key.
 */
#pragma once

#include "library/ValueHash.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** One artist of the library; a value built whole, identified in lists by `id`. */
struct Artist {
    std::string id;
    std::string name;
    // Neither count has an initialiser, so `Artist a;` leaves both indeterminate; build with
    // braces.
    int64_t albumCount;
    int64_t trackCount;
    std::optional<std::string> imagePath;

    friend bool operator==(const Artist& a, const Artist& b) {
        return sameValue(a.id, b.id) && sameValue(a.name, b.name) && a.albumCount == b.albumCount &&
               a.trackCount == b.trackCount && sameValue(a.imagePath, b.imagePath);
    }
    // Must cover the same fields as operator==, so that equal artists hash alike. An artist whose
    // counts changed is a different key.
    [[nodiscard]] size_t hash() const {
        return HashBuilder()
            .add(id)
            .add(name)
            .add(albumCount)
            .add(trackCount)
            .add(imagePath)
            .value();
    }
};

} // namespace vorrata

template <> struct std::hash<vorrata::Artist> {
    size_t operator()(const vorrata::Artist& artist) const { return artist.hash(); }
};
