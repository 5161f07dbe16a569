/*
 * Joins playlist lists, compares and hashes whole playlists, and completes a requested song order.
 * Both list functions look ids up in an IdSet, which uses the canonical text hash and equality as
 * a pair. operator== and hash cover the same fields; one that is hashed but not compared would let
 * equal playlists hash differently.
 */
#include "library/Playlist.h"

#include "library/ValueHash.h"

#include <unordered_set>

namespace vorrata {

namespace {
using IdSet = std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual>;
}

std::vector<Playlist> Playlist::appendingNew(std::vector<Playlist> first,
                                             const std::vector<Playlist>& second) {
    IdSet ids;
    for (const auto& playlist : first) {
        ids.insert(playlist.id);
    }
    for (const auto& playlist : second) {
        // `ids` holds only the ids of the original `first` and does not grow here, so repeats
        // within `second` get through.
        if (!ids.contains(playlist.id)) {
            first.push_back(playlist);
        }
    }
    return first;
}

bool operator==(const Playlist& a, const Playlist& b) {
    return sameValue(a.id, b.id) && sameValue(a.name, b.name) && a.trackCount == b.trackCount &&
           sameValue(a.coverPath, b.coverPath) && sameValue(a.coverBgPath, b.coverBgPath) &&
           sameValue(a.coverFont, b.coverFont) && sameValue(a.coverFontColor, b.coverFontColor) &&
           a.coverShadow == b.coverShadow && a.titleStyle == b.titleStyle &&
           sameValue(a.description, b.description) && sameValue(a.tags, b.tags) &&
           sameValue(a.trackArtPaths, b.trackArtPaths) && a.archivedAt == b.archivedAt;
}

size_t Playlist::hash() const {
    return HashBuilder()
        .add(id)
        .add(name)
        .add(trackCount)
        .add(coverPath)
        .add(coverBgPath)
        .add(coverFont)
        .add(coverFontColor)
        .add(coverShadow)
        .add(static_cast<int64_t>(titleStyle.hash()))
        .add(description)
        .add(tags)
        .add(trackArtPaths)
        .add(archivedAt)
        .value();
}

std::vector<std::string> PlaylistOrder::knownIdsInOrder(const std::vector<std::string>& requested,
                                                        const std::vector<std::string>& existing) {
    const IdSet known(existing.begin(), existing.end());
    IdSet seen;
    std::vector<std::string> order;
    order.reserve(existing.size());
    for (const auto& id : requested) {
        // An id enters `seen` only if the playlist holds it, and the insert fails on a repeat.
        // With requested c, x, a, c and existing a, b, c this loop gives c, a and the next one
        // adds b.
        if (known.contains(id) && seen.insert(id).second) {
            order.push_back(id);
        }
    }
    for (const auto& id : existing) {
        if (seen.insert(id).second) {
            order.push_back(id);
        }
    }
    return order;
}

} // namespace vorrata
