#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Lists of texts stored as one settings or column value: a compact JSON array of strings with
 * every "/" written as "\/", the form the other builds of the library write and phones read.
 */
namespace TextListJson {

/**
 * The stored text of `texts`, or nullopt when one of them is not UTF-8. Never throws but
 * bad_alloc. Any thread.
 */
[[nodiscard]] std::optional<std::string> encode(const std::vector<std::string>& texts);

/**
 * The texts of a stored value; empty for text that is not a JSON array of strings. Never
 * throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::vector<std::string> decode(std::string_view text);

} // namespace TextListJson
} // namespace vorrata
