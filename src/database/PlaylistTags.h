#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * A playlist's tags: their canonical form and their stored text, a compact JSON array of
 * strings in playlists.tags (NULL for no tags). Pure; any thread.
 */
namespace PlaylistTags {

/**
 * Each tag trimmed of white space, one leading "#" removed and trimmed again; empty tags
 * dropped, and a tag whose lower-case form came before dropped (the first spelling wins).
 * Order of first occurrence is kept. Never throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> normalize(const std::vector<std::string>& tags);

/**
 * The stored text of the normalised tags: a compact JSON array with "/" written as "\/", or
 * nullopt when no tag is left or the tags cannot be encoded (text that is not UTF-8).
 */
[[nodiscard]] std::optional<std::string> encode(const std::vector<std::string>& tags);

/**
 * The tags of a stored text, as stored (not normalised); empty for no text and for text
 * that is not a JSON array of strings. Never throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> decode(const std::optional<std::string>& text);

} // namespace PlaylistTags
} // namespace vorrata
