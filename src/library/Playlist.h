#pragma once

#include "library/CoverTitleStyle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * One playlist of the library; a value built whole, identified in lists by `id`. Ids that
 * begin with "auto_" are system playlists, ids that begin with "device_" were made on
 * another device. Any thread.
 */
struct Playlist {
    std::string id;
    std::string name;
    int64_t trackCount;
    std::optional<std::string> coverPath;
    std::optional<std::string> coverBgPath;
    std::optional<std::string> coverFont;
    std::optional<std::string> coverFontColor;
    bool coverShadow;
    CoverTitleStyle titleStyle; // the standard style when none or an unreadable one is stored
    std::optional<std::string> description;
    std::vector<std::string> tags;
    std::vector<std::string> trackArtPaths; // up to 16 distinct album art paths
    std::optional<int64_t> archivedAt;      // ms since 1970; absent while active

    /**
     * `first` unchanged, then every playlist of `second` whose id `first` does not hold,
     * in `second`'s order (repeats within `second` are kept).
     */
    [[nodiscard]] static std::vector<Playlist> appendingNew(std::vector<Playlist> first,
                                                            const std::vector<Playlist>& second);

    friend bool operator==(const Playlist& a, const Playlist& b);
    [[nodiscard]] size_t hash() const;
};

namespace PlaylistOrder {

/**
 * The new song order of a playlist from a requested one: the requested ids the playlist
 * holds, first occurrence only and in the requested order, then the playlist's other
 * songs in their stored order. Every stored song appears exactly once. Any thread.
 */
[[nodiscard]] std::vector<std::string> knownIdsInOrder(const std::vector<std::string>& requested,
                                                       const std::vector<std::string>& existing);

} // namespace PlaylistOrder

} // namespace vorrata

template <> struct std::hash<vorrata::Playlist> {
    size_t operator()(const vorrata::Playlist& playlist) const { return playlist.hash(); }
};
