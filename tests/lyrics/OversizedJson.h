#pragma once

#include <cstddef>
#include <string>

namespace vorrata::test {

/** `depth` arrays, each inside the one before. */
inline std::string nestedArrays(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

/** One array of `count` zeros: far more values per byte than any real answer holds. */
inline std::string packedZeros(int count) {
    std::string text = "[0";
    for (int i = 1; i < count; ++i) {
        text += ",0";
    }
    text += "]";
    return text;
}

} // namespace vorrata::test
