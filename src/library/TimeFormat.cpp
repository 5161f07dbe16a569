/*
 * Turns a length in seconds into minutes and seconds, first forcing the number into a range that
 * int64_t can hold.
 */
#include "library/TimeFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace vorrata::TimeFormat {

std::string clock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    // 2^63 is the first double beyond int64; converting it would be undefined.
    constexpr double kBeyondInt64 = 9223372036854775808.0;
    const int64_t whole = seconds >= kBeyondInt64 ? std::numeric_limits<int64_t>::max()
                                                  : static_cast<int64_t>(seconds);
    char text[48];
    // The cast dropped the fraction, so 125.9 becomes 125 and prints as "2:05".
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

} // namespace vorrata::TimeFormat
