#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** Standard Base64 (RFC 4648, "+/" alphabet, "=" padding, no line breaks). Any thread. */
[[nodiscard]] std::string base64Encode(std::string_view bytes);

/**
 * Decodes standard Base64 with no tolerance: the length must be a multiple of four, "="
 * may only pad the end (one or two of them), unused bits of the last group must be zero,
 * and any other character (line breaks and spaces included) refuses the text.
 * Returns nullopt for a refused text; "" decodes to no bytes. Any thread.
 */
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

/**
 * URL-safe Base64 without padding (RFC 4648 section 5): "-" and "_" in place of "+" and
 * "/", and no "=" at the end. Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::string base64UrlEncode(std::string_view bytes);

} // namespace vorrata
