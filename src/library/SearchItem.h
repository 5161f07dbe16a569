#pragma once

#include "library/ValueHash.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

enum class SearchItemType { Song, Album, Artist, Playlist };

/** "song", "album", "artist" or "playlist". */
[[nodiscard]] std::string_view searchItemTypeText(SearchItemType type) noexcept;

/** The type named by exactly one of those texts (case-sensitive), else nullopt. */
[[nodiscard]] std::optional<SearchItemType> searchItemTypeFromText(std::string_view text) noexcept;

/** One searchable song, album, artist or playlist; identified by `id`. */
struct SearchItem {
    std::string id;
    SearchItemType type = SearchItemType::Song;
    std::string name;                     // matched first; ranks the item
    std::optional<std::string> subtitle;  // shown, never matched
    std::optional<std::string> artPath;   // never matched
    std::optional<std::string> secondary; // its words match at a lower rank

    friend bool operator==(const SearchItem& a, const SearchItem& b) {
        return sameValue(a.id, b.id) && a.type == b.type && sameValue(a.name, b.name) &&
               sameValue(a.subtitle, b.subtitle) && sameValue(a.artPath, b.artPath) &&
               sameValue(a.secondary, b.secondary);
    }
    [[nodiscard]] size_t hash() const {
        return HashBuilder()
            .add(id)
            .add(searchItemTypeText(type))
            .add(name)
            .add(subtitle)
            .add(artPath)
            .add(secondary)
            .value();
    }
};

/** One hit of a search. */
struct SearchResult {
    SearchItem item;
    /** The first name word position matched (0 = the first word); INT64_MAX when some
     *  query word matched only the secondary text. */
    int64_t matchedWordIndex = 0;

    /** The type's text, "-" and the item's id, as in "album-42". */
    [[nodiscard]] std::string id() const {
        return std::string(searchItemTypeText(item.type)) + "-" + item.id;
    }

    friend bool operator==(const SearchResult& a, const SearchResult& b) {
        return a.item == b.item && a.matchedWordIndex == b.matchedWordIndex;
    }
    [[nodiscard]] size_t hash() const {
        return HashBuilder().add(static_cast<int64_t>(item.hash())).add(matchedWordIndex).value();
    }
};

} // namespace vorrata

template <> struct std::hash<vorrata::SearchItem> {
    size_t operator()(const vorrata::SearchItem& item) const { return item.hash(); }
};
template <> struct std::hash<vorrata::SearchResult> {
    size_t operator()(const vorrata::SearchResult& result) const { return result.hash(); }
};
