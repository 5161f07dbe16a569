#pragma once

#include <stdexcept>
#include <string>

namespace vorrata {

/**
 * A SQLite call failed. Carries SQLite's extended result code and its message, so callers
 * can tell a busy timeout or a missing table from other failures.
 */
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message);

    /** The extended result code (SQLITE_BUSY, SQLITE_CANTOPEN, SQLITE_CONSTRAINT_UNIQUE ...). */
    [[nodiscard]] int code() const noexcept { return mCode; }

    /** The primary result code: the low byte of code(). */
    [[nodiscard]] int primaryCode() const noexcept { return mCode & 0xff; }

private:
    int mCode;
};

/**
 * A result row could not be turned into the value a reader asked for: a required column is
 * missing or NULL, or holds a value of another kind.
 */
class RowDecodeError : public std::runtime_error {
public:
    explicit RowDecodeError(const std::string& message);
};

} // namespace vorrata
