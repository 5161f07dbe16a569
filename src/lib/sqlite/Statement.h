#pragma once

#include "lib/sqlite/Row.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorrata {

class StatementCache;
struct KeptStatement;

namespace detail {
template <class T> inline constexpr bool isOptional = false;
template <class T> inline constexpr bool isOptional<std::optional<T>> = true;
} // namespace detail

/**
 * One compiled statement with positional "?" parameters. Optional values bind as NULL when
 * absent. Rows are read through row() by column name.
 *
 * Same thread rules as its Connection; must not outlive it. Move-only. A statement taken from
 * the connection's cache goes back to it when destroyed.
 */
class Statement {
public:
    /**
     * Compiles exactly one statement of `sql`; a `kept` one, which lives as long as the
     * connection (StatementCache), takes its memory from the heap, so that the connection's
     * small fast pool stays for what each step needs. Throws SqliteError on error.
     */
    Statement(sqlite3* db, std::string_view sql, bool kept = false);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /**
     * Binds one value to the 1-based parameter `index`: integers (bool as 0/1), floating
     * point, text, nullptr, or std::optional of these. Throws SqliteError on error.
     */
    template <class T> Statement& bind(int index, const T& value) {
        if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
            bindNull(index);
        } else if constexpr (detail::isOptional<T>) {
            if (value) {
                bind(index, *value);
            } else {
                bindNull(index);
            }
        } else if constexpr (std::is_integral_v<T>) {
            bindInt64(index, static_cast<int64_t>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            bindDouble(index, static_cast<double>(value));
        } else {
            static_assert(std::is_convertible_v<const T&, std::string_view>,
                          "bind integers, reals, text, nullptr or optionals of them");
            bindText(index, std::string_view(value));
        }
        return *this;
    }

    /** Binds `values` to the parameters 1, 2, 3 ... in order. Throws SqliteError on error. */
    template <class... Ts> Statement& bindAll(const Ts&... values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    /**
     * Runs the statement to its next row: true when a row is ready in row(), false when the
     * statement is done. Throws SqliteError on error (SQLITE_BUSY after the busy timeout).
     */
    bool step();

    /** Runs a statement that returns no rows (or whose rows don't matter) to its end. */
    void run();

    /** The current row; valid until the next step(), reset() or destruction. */
    [[nodiscard]] Row row() const noexcept { return Row(*this); }

    /** Rewinds the statement so it can run again; bindings stay. Never throws. */
    void reset() noexcept;

    /** The number of result columns. Never throws. */
    [[nodiscard]] int columnCount() const noexcept { return static_cast<int>(mColumns.size()); }

    /** Index of the first result column named exactly `name`, or -1. Never throws. */
    [[nodiscard]] int columnIndex(std::string_view name) const noexcept;

    /** The name of result column `index`. */
    [[nodiscard]] const std::string& columnName(int index) const { return mColumns.at(index); }

    /** The raw handle, for Row. */
    [[nodiscard]] sqlite3_stmt* handle() const noexcept { return mStmt; }

private:
    friend class StatementCache;

    void loadColumns();
    void release() noexcept;
    void bindNull(int index);
    void bindInt64(int index, int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view value);
    void check(int rc) const;

    sqlite3_stmt* mStmt = nullptr;
    sqlite3* mDb = nullptr;
    // Set for a statement of a connection's cache, which takes it back instead of finalizing.
    StatementCache* mHome = nullptr;
    std::string mKey;
    // The cache entry this statement was taken from, which waits for it; null for one compiled
    // anew.
    KeptStatement* mSlot = nullptr;
    // SQLite's count of recompilations when the column names were read.
    int mRecompiles = 0;
    std::vector<std::string> mColumns;
    // Keys view the strings of mColumns, which never change after construction.
    std::unordered_map<std::string_view, int> mColumnIndex;
    // Row decoders ask for the same names in the same order on every row: the first row's
    // look-ups are remembered, and later rows follow them with one short comparison each.
    mutable std::vector<std::pair<std::string, int>> mLookups;
    mutable size_t mNextLookup = 0;
};

} // namespace vorrata
