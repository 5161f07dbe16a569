/*
 * Parses the input as LRC text and aborts when a returned result is empty, out of time order or
 * holds a negative time.
 */
#include "lyrics_text/LRC.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = vorrata::LRC::parse(text);
    if (!lines) {
        // Refusing the text is a valid outcome.
        return 0;
    }
    // A result is never empty, never negative and always in time order.
    if (lines->empty() || !std::is_sorted(lines->begin(), lines->end(),
                                          [](auto& a, auto& b) { return a.time < b.time; })) {
        std::abort();
    }
    for (const auto& line : *lines) {
        // The negated form would also catch a NaN, which compares false with everything.
        if (!(line.time >= 0)) {
            std::abort();
        }
    }
    return 0;
}
