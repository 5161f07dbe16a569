#pragma once

#include "library/SongSearchResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/*
 * How the wishlist decides whether a catalogue song is already in the library or on the
 * wishlist, and how it reads the catalogue search's reply. Pure; any thread.
 */
namespace vorrata::WishlistSearch {

enum class State {
    /** Neither in the library nor on the wishlist. */
    Add,
    InLibrary,
    OnWishlist,
};

/** The source word of every item this application adds. */
inline constexpr std::string_view ownSource = "vorrata";

/** A set of song keys. */
using KeySet = std::unordered_set<std::string>;

/**
 * "title|artist|album": the title-artist key, then the album lower-cased with its runs of
 * blanks made one space and trimmed; "unknown album" and an absent album give an empty part.
 */
[[nodiscard]] std::string songKey(std::string_view title, std::string_view artist,
                                  const std::optional<std::string>& album);

/** songKey of a song whose title-artist key is known already. */
[[nodiscard]] std::string songKeyFrom(std::string titleArtistKey,
                                      const std::optional<std::string>& album);

/**
 * In the library when the library holds the song with this album or without one; else on the
 * wishlist by the same two keys; else Add. The library wins over the wishlist.
 */
[[nodiscard]] State state(std::string_view title, std::string_view artist,
                          const std::optional<std::string>& album, const KeySet& library,
                          const KeySet& wishlist);

/**
 * The results of a search reply {"results": [...]}, in reply order; none when the body is not
 * that object or any result lacks a string "title", "artist" or "appleUrl" or holds another
 * type than string or null under "album", "artworkUrl" or "previewUrl". Never throws but
 * bad_alloc.
 */
[[nodiscard]] std::optional<std::vector<SongSearchResult>> decodeResults(std::string_view body);

/** "Vorrata" for the own source; any other word with each word's first letter upper case. */
[[nodiscard]] std::string sourceLabel(std::string_view source);

} // namespace vorrata::WishlistSearch
