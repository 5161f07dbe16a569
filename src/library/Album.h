/*
 * Holds an album's fields as a plain aggregate with equality and a hash, so it can be compared and
 * used as a key in hashed containers.
 */
#pragma once

#include "library/ValueHash.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** One album of the library; a value built whole, identified in lists by `id`. */
struct Album {
    std::string id;
    std::string name;
    std::string artistName;
    std::string artistId;
    std::optional<int64_t> year;
    // Has no initialiser, so whoever builds an Album must give it a value: comparing and hashing
    // both read it.
    int64_t trackCount;
    std::optional<std::string> artPath;

    friend bool operator==(const Album& a, const Album& b) {
        return sameValue(a.id, b.id) && sameValue(a.name, b.name) &&
               sameValue(a.artistName, b.artistName) && sameValue(a.artistId, b.artistId) &&
               a.year == b.year && a.trackCount == b.trackCount && sameValue(a.artPath, b.artPath);
    }
    // Takes in the same seven fields as operator==; a field hashed but not compared would let
    // equal albums hash apart.
    [[nodiscard]] size_t hash() const {
        return HashBuilder()
            .add(id)
            .add(name)
            .add(artistName)
            .add(artistId)
            .add(year)
            .add(trackCount)
            .add(artPath)
            .value();
    }
};

} // namespace vorrata

template <> struct std::hash<vorrata::Album> {
    size_t operator()(const vorrata::Album& album) const { return album.hash(); }
};
