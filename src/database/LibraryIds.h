#pragma once

#include <string>
#include <string_view>

namespace vorrata {

/*
 * The album and artist ids of the whole system. The scan and the metadata edits both derive
 * them here, so the same names give the same ids everywhere: a second rule that lower-cases
 * or trims differently would split one album in two.
 */

/**
 * The id of an album: MD5 (32 lower-case hex digits) of the album name, "::" and the album
 * artist, each lower-cased (root locale) and then trimmed of white space. Inner spacing,
 * punctuation and accents count. Throws OpensslError (never in practice). Any thread.
 */
[[nodiscard]] std::string albumId(std::string_view albumName, std::string_view albumArtist);

/** The id of an artist: MD5 of the name, lower-cased and trimmed as for albumId. */
[[nodiscard]] std::string artistId(std::string_view artistName);

} // namespace vorrata
