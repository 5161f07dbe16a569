#pragma once

#include <exception>
#include <filesystem>

namespace vorrata {

/** What a failed write of the library says about trying it again. */
enum class WriteFailure {
    /** The write itself is at fault (a broken row, a refused value): trying again fails again. */
    Lasting,
    /** The file was busy, locked or could not be reached for now: a later try may succeed. */
    Passing,
    /** The disk holding the library is full: a try once space is freed may succeed. */
    NoSpace,
};

/**
 * Reads `error`, thrown by a write of the library file at `databaseFile`. A full disk shows as
 * SQLite's "database or disk is full", or as an I/O error or a file that cannot be opened on a
 * file system with next to no space left for this user. Any thread.
 */
[[nodiscard]] WriteFailure classifyWriteFailure(const std::exception_ptr& error,
                                                const std::filesystem::path& databaseFile);

class SqliteError;

/**
 * Whether a read of the library file at `databaseFile` failed with `error` only because the disk
 * is too full for SQLite's WAL index, while the file holds the whole library by itself (its WAL
 * missing or empty, as after every orderly end): it may then be read as it stands
 * (OpenMode::ReadOnlyImmutable) until there is room again. Any thread.
 */
[[nodiscard]] bool readsAsItStands(const SqliteError& error,
                                   const std::filesystem::path& databaseFile);

/** Whether the file system holding `path` (or its nearest existing folder) is all but full. */
[[nodiscard]] bool isAlmostFull(const std::filesystem::path& path);

} // namespace vorrata
