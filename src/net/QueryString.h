#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * The percent-encoding of `value`'s UTF-8 bytes in which only A-Z a-z 0-9 - . _ ~ stay as they
 * are (a blank is %20, "+" is %2B), with upper-case hex digits. Never throws but bad_alloc.
 */
[[nodiscard]] std::string percentEncode(std::string_view value);

/** "name=value" pairs joined with "&", both sides percent-encoded; in the given order. */
[[nodiscard]] std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace vorrata
