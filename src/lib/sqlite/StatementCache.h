#pragma once

#include "lib/sqlite/Statement.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace vorrata {

/** A statement a cache keeps, in its own entry, which stays while the statement is in use. */
struct KeptStatement {
    Statement statement;
    uint64_t lastUse = 0;
    bool inUse = false;
};

/**
 * The compiled statements of one connection, kept for the SQL that runs again and again. A
 * statement taken from it is an ordinary Statement that goes back when destroyed, rewound and
 * with its parameters cleared, so a caller that forgets to bind one gets NULL, never the value
 * of an earlier use. A statement taken while the same SQL is still in use elsewhere (a nested
 * read) is compiled anew, so two users never share one.
 *
 * SQLite recompiles a kept statement by itself when the schema changed since it ran last, and
 * the statement then reads its column names again (a "SELECT *" after an added column).
 *
 * Same thread rules as its connection; every statement taken must be gone before it is.
 */
class StatementCache {
public:
    /** At most this many statements are kept; the one unused longest goes first. */
    static constexpr size_t kCapacity = 64;

    explicit StatementCache(sqlite3* db) noexcept : mDb(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    /** The kept statement for `sql`, or a newly compiled one. Throws SqliteError on error. */
    [[nodiscard]] Statement take(std::string_view sql);

    /** Finalizes every kept statement. Never throws. */
    void clear() noexcept;

    /** The number of statements kept (counting those taken from it). Never throws. */
    [[nodiscard]] size_t size() const noexcept { return mKept.size(); }

private:
    friend class Statement;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    /** Takes back a statement this cache made; called by its destructor. Never throws. */
    void giveBack(Statement& statement) noexcept;

    sqlite3* mDb;
    // A statement in use leaves an empty entry that waits for it, so taking one and giving it
    // back neither hashes its SQL twice nor allocates. Entries never move (node-based map).
    std::unordered_map<std::string, KeptStatement, Hash, std::equal_to<>> mKept;
    uint64_t mUses = 0;
};

} // namespace vorrata
