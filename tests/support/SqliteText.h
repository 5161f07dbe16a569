#pragma once

// A library file read and changed in tests through the program's own SQLite layer, the values
// bound rather than spliced into the statement's text, and the rows given back as text.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vorrata::test {

/** A value bound to a statement's parameter: NULL, an integer, a real or a text. */
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

/**
 * The rows one statement `sql` reads from the SQLite file at `path`, `values` bound to its
 * parameters in order: each row's columns as text (a NULL as nothing) joined by '|', each row
 * ended by a line break. Opens the file read-only and waits out another's write lock for up to
 * 5 s. Throws SqliteError where the file or the statement fails.
 */
std::string sqlRows(const std::string& path, std::string_view sql,
                    std::initializer_list<SqlValue> values = {});

/** sqlRows without the last line break: the one value a single-row read gives. */
std::string sqlValue(const std::string& path, std::string_view sql,
                     std::initializer_list<SqlValue> values = {});

/**
 * Runs `sql` on the SQLite file at `path`, opened read-write: one statement with `values`
 * bound, or without values any number of statements. Throws SqliteError.
 */
void sqlRun(const std::string& path, std::string_view sql,
            std::initializer_list<SqlValue> values = {});

} // namespace vorrata::test
