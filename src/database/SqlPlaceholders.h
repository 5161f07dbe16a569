#pragma once

#include <cstddef>
#include <string>

namespace vorrata {

/**
 * The inside of an IN list for `count` bound values: "?,?,?" for three (empty for none).
 * Statements over a list of ids bind each id instead of splicing it in. Never throws but
 * bad_alloc.
 */
[[nodiscard]] inline std::string sqlPlaceholders(size_t count) {
    std::string list;
    list.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        list += i == 0 ? "?" : ",?";
    }
    return list;
}

} // namespace vorrata
