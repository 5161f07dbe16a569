#pragma once

#include <string>

namespace vorrata::TimeFormat {

/**
 * A position or length in seconds as "m:ss" (minutes without leading zeros, no hour
 * field: 3600 gives "60:00"). Negative, NaN and infinite values show as "0:00"; values
 * beyond the 64-bit range show as the largest one. Any thread.
 */
[[nodiscard]] std::string clock(double seconds);

} // namespace vorrata::TimeFormat
