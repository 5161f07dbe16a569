#include "database/StagedSongs.h"

#include "database/LibraryDatabase.h"
#include "database/ScanSteps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

// "<library file>-scan-" and six characters of mkstemp's.
constexpr std::string_view kInfix = "-scan-";
constexpr size_t kUniqueLength = 6;

struct Library {
    std::string file;                // empty for one in memory
    std::vector<std::string> schema; // the songs table first, then its indexes
};

Library libraryOf(LibraryDatabase& database) {
    return database.read([](ReadTransaction& tx) {
        Library library;
        auto file = tx.prepare("SELECT file FROM pragma_database_list WHERE name = 'main'");
        if (file.step()) {
            library.file = file.row().optional<std::string>("file").value_or("");
        }
        library.schema = ScanSteps::songsSchema(tx, "main");
        return library;
    });
}

// A scratch file of a scan that was killed: nobody holds its lock any more. The lock of a file
// in use is taken moments after mkstemp makes it; a file that young is left alone.
void removeLeftovers(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    const auto young = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code timeError;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + kUniqueLength ||
            entry.last_write_time(timeError) > young || timeError) {
            continue;
        }
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
                ::unlink((entry.path().string() + suffix).c_str());
            }
        }
        ::close(fd);
    }
}

} // namespace

StagedSongs::StagedSongs(LibraryDatabase& library) {
    Library source = libraryOf(library);
    mPattern = source.file.empty() ? (fs::temp_directory_path() / "vorrata-scan-XXXXXX").string()
                                   : source.file + std::string(kInfix) + "XXXXXX";
    mSchema = std::move(source.schema);
    const fs::path pattern(mPattern);
    const std::string stem = pattern.filename().string();
    try {
        removeLeftovers(pattern.parent_path(), stem.substr(0, stem.size() - kUniqueLength));
    } catch (const fs::filesystem_error&) {
        // A folder that cannot be listed keeps its leftovers until a later scan.
    }
}

// The file is made with the first batch, on the thread that stages: a scan that reads nothing
// new makes none.
void StagedSongs::open() {
    std::string name = mPattern;
    mLock = ::mkostemp(name.data(), O_CLOEXEC);
    if (mLock < 0) {
        throw std::system_error(errno, std::generic_category(), name);
    }
    mFile = name;
    if (::flock(mLock, LOCK_EX) != 0) {
        throw std::system_error(errno, std::generic_category(), mFile);
    }
    mConnection.emplace(mFile, OpenMode::ReadWriteCreate);
    // Nothing here outlives the scan: a crash only leaves a file to remove. Pages beyond the
    // cache spill to the file, which costs the scan's memory nothing.
    mConnection->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                      "PRAGMA cache_size = -16384");
    mTx.emplace(*mConnection);
    for (const std::string& sql : mSchema) {
        mTx->exec(sql);
    }
    mInsert = ScanSteps::prepareInsert(*mTx);
}

StagedSongs::~StagedSongs() {
    mInsert.reset();
    mFind.reset();
    mTx.reset();
    mConnection.reset();
    if (!mFile.empty()) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            ::unlink((mFile + suffix).c_str());
        }
    }
    // Last: closing any descriptor of the file drops the process's SQLite locks on it.
    if (mLock >= 0) {
        ::close(mLock);
    }
}

bool StagedSongs::stagedBefore(const std::string& path) {
    // Paths come twice only from overlapping music folders: a hash tells most apart, the table
    // the rest.
    if (mPathHashes.insert(std::hash<std::string>{}(path)).second) {
        return false;
    }
    if (!mFind) {
        mFind = mTx->prepare("SELECT 1 FROM songs WHERE filePath = ?");
    }
    mFind->reset();
    mFind->bindAll(path);
    return mFind->step();
}

void StagedSongs::stage(std::vector<ScannedSong>& batch) noexcept {
    if (!mFailure) {
        try {
            if (!mConnection) {
                open();
            }
            for (const ScannedSong& song : batch) {
                if (!stagedBefore(song.filePath)) {
                    ScanSteps::runInsert(*mInsert, song);
                    ++mCount;
                }
            }
        } catch (...) {
            mFailure = std::current_exception();
        }
    }
    // Freed here, off the scanning thread.
    batch.clear();
}

void StagedSongs::finish() noexcept {
    if (mFailure || !mTx) {
        return;
    }
    try {
        mInsert.reset();
        mFind.reset();
        mTx->commit();
        mTx.reset();
    } catch (...) {
        mFailure = std::current_exception();
    }
}

void StagedSongs::throwIfFailed() const {
    if (mFailure) {
        std::rethrow_exception(mFailure);
    }
}

StagedSongs::Attachment::Attachment(Connection& connection, const StagedSongs& songs)
    : mConnection(connection) {
    auto attach = connection.prepare(std::string("ATTACH DATABASE ? AS ") + kSchema);
    attach.bindAll(songs.file());
    attach.run();
    try {
        // The applying transaction deletes the few rows it does not copy; they need no journal.
        connection.exec(std::string("PRAGMA ") + kSchema + ".journal_mode = OFF");
    } catch (...) {
        connection.exec(std::string("DETACH DATABASE ") + kSchema);
        throw;
    }
}

StagedSongs::Attachment::~Attachment() {
    try {
        mConnection.exec(std::string("DETACH DATABASE ") + kSchema);
    } catch (...) {
        // Detaching fails only with a statement still running; the file goes with the
        // connection then.
    }
}

} // namespace vorrata
