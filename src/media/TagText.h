#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * `text` (UTF-8) without leading and trailing white space and line breaks: the Unicode
 * space separators, line and paragraph separators, U+0009...U+000D and U+0085. Inner
 * white space stays. Bytes that are not valid UTF-8 are kept as they are.
 * Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::string trimTagText(std::string_view text);

/**
 * Reads `text` as a decimal integer: an optional "+" or "-" and then decimal digits only,
 * no spaces, within the signed 64-bit range. Nothing otherwise. Never throws. Any thread.
 */
[[nodiscard]] std::optional<int64_t> parseDecimalInteger(std::string_view text) noexcept;

/**
 * The first piece of `text` split at "/" with empty pieces dropped, read as a decimal
 * integer ("3/12" and "/3" give 3; "3 of 12" gives nothing). Never throws. Any thread.
 */
[[nodiscard]] std::optional<int64_t> leadingNumber(std::string_view text) noexcept;

/**
 * The first four code points of `text` read as a decimal integer: the year of a date tag
 * ("2001-05-12" gives 2001). Never throws. Any thread.
 */
[[nodiscard]] std::optional<int64_t> yearPrefix(std::string_view text) noexcept;

/** `number` in plain decimal, a minus sign when negative. Any thread. */
[[nodiscard]] std::string decimalText(int64_t number);

/** `text` with the ASCII letters lower-cased; other bytes unchanged. Any thread. */
[[nodiscard]] std::string asciiLower(std::string_view text);

} // namespace vorrata
