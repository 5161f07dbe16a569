#include "database/WriteFailure.h"

#include "lib/sqlite/SqliteError.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <system_error>

namespace vorrata {
namespace {

// SQLite needs a few pages for its journal and the change itself; below this a write that fails
// with a plain I/O error is taken for one that found no room.
constexpr uint64_t kAlmostFullBytes = 1024 * 1024;

} // namespace

bool isAlmostFull(const std::filesystem::path& path) {
    std::filesystem::path probe = path;
    std::error_code ec;
    while (!probe.empty() && !std::filesystem::exists(probe, ec)) {
        if (probe == probe.parent_path()) {
            break;
        }
        probe = probe.parent_path();
    }
    struct statvfs info {};
    if (probe.empty() || ::statvfs(probe.c_str(), &info) != 0) {
        return false;
    }
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize < kAlmostFullBytes;
}

bool readsAsItStands(const SqliteError& error, const std::filesystem::path& databaseFile) {
    if (error.primaryCode() != SQLITE_IOERR || !isAlmostFull(databaseFile)) {
        return false;
    }
    std::error_code ec;
    std::filesystem::path wal = databaseFile;
    wal += "-wal";
    const auto size = std::filesystem::file_size(wal, ec);
    // Missing (an error) or empty: every committed change is in the main file.
    return ec || size == 0;
}

WriteFailure classifyWriteFailure(const std::exception_ptr& error,
                                  const std::filesystem::path& databaseFile) {
    if (!error) {
        return WriteFailure::Lasting;
    }
    try {
        std::rethrow_exception(error);
    } catch (const SqliteError& sqlite) {
        switch (sqlite.primaryCode()) {
        case SQLITE_FULL:
            return WriteFailure::NoSpace;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return isAlmostFull(databaseFile) ? WriteFailure::NoSpace : WriteFailure::Passing;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_PROTOCOL:
            return WriteFailure::Passing;
        default:
            return WriteFailure::Lasting;
        }
    } catch (const std::filesystem::filesystem_error& failure) {
        // Opening the library makes its folder first.
        return failure.code() == std::errc::no_space_on_device ? WriteFailure::NoSpace
                                                                : WriteFailure::Passing;
    } catch (...) {
        return WriteFailure::Lasting;
    }
}

} // namespace vorrata
