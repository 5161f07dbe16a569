/*
 * Turns names into ids by hashing their normalised form, so names that differ only in case or
 * outer white space share one id: " Blue " and "BLUE" both hash "blue".
 */
#include "database/LibraryIds.h"

#include "base/UnicodeText.h"
#include "lib/openssl/Digest.h"

namespace vorrata {
namespace {

std::string idName(std::string_view name) {
    std::string lower = toLowerCase(name);
    return std::string(trimWhiteSpace(lower));
}

} // namespace

std::string albumId(std::string_view albumName, std::string_view albumArtist) {
    return md5Hex(idName(albumName) + "::" + idName(albumArtist));
}

std::string artistId(std::string_view artistName) {
    return md5Hex(idName(artistName));
}

} // namespace vorrata
