#pragma once

#include "lib/sqlite/Transaction.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

/**
 * Compiles `sqlBeforeList` + "?,?,...)" with one "?" per id and binds the ids in order.
 * Throws SqliteError (also for more ids than SQLite takes as statement arguments).
 */
[[nodiscard]] inline Statement prepareOverIds(Transaction& tx, std::string_view sqlBeforeList,
                                              const std::vector<std::string>& ids) {
    auto statement = tx.prepare(std::string(sqlBeforeList) + sqlPlaceholders(ids.size()) + ")");
    for (size_t i = 0; i < ids.size(); ++i) {
        statement.bind(static_cast<int>(i + 1), ids[i]);
    }
    return statement;
}

} // namespace vorrata
