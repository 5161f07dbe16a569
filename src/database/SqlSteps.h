#pragma once

#include "lib/sqlite/Transaction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata::SqlSteps {

// Short forms of the one-statement steps the writer's operations are made of. Each runs inside
// the caller's transaction, binds `values` to the "?" marks in order and throws SqliteError.

/** Runs a statement that returns no rows. */
template <class... Ts> void run(Transaction& tx, std::string_view sql, const Ts&... values) {
    auto statement = tx.prepare(sql);
    statement.bindAll(values...);
    statement.run();
}

/** True when the first column of the first row is an integer above 0 (a COUNT(*) query). */
template <class... Ts>
[[nodiscard]] bool countAboveZero(Transaction& tx, std::string_view sql, const Ts&... values) {
    auto statement = tx.prepare(sql);
    statement.bindAll(values...);
    return statement.step() && statement.row().get<int64_t>(0) > 0;
}

/** The first column of the first row as T (std::string or int64_t); absent for no row or NULL. */
template <class T, class... Ts>
[[nodiscard]] std::optional<T> first(Transaction& tx, std::string_view sql, const Ts&... values) {
    auto statement = tx.prepare(sql);
    statement.bindAll(values...);
    if (!statement.step()) {
        return std::nullopt;
    }
    auto row = statement.row();
    return row.isNull(statement.columnName(0)) ? std::nullopt : std::optional(row.get<T>(0));
}

} // namespace vorrata::SqlSteps
