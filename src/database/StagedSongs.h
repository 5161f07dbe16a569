#pragma once

#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Statement.h"
#include "lib/sqlite/Transaction.h"
#include "library/ScanResult.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * A scan's songs of files the library's record does not know, stored while the scan still
 * reads. They wait in a scratch database file beside the library whose songs table and
 * indexes are laid out as the library's own, so that applying the scan
 * (ScanStore::applyScan) copies them into the library in one pass, inside the scan's
 * one write transaction: the library takes all of the scan or none of it, and holds no lock
 * while the files are read. Each path is kept once, the first staged.
 *
 * The file goes with the object; one that a killed process left behind is removed by the
 * next StagedSongs made on the same library. stage and finish run on one thread at a time.
 */
class StagedSongs : public StagedSongsSink {
public:
    /** The schema name under which the scratch file is attached while a scan is applied. */
    static constexpr const char* kSchema = "staged";

    /**
     * Staging for the library `library` works on; the scratch file is made beside it with the
     * first batch. Throws SqliteError.
     */
    explicit StagedSongs(LibraryDatabase& library);
    ~StagedSongs() override;
    StagedSongs(const StagedSongs&) = delete;
    StagedSongs& operator=(const StagedSongs&) = delete;

    void stage(std::vector<ScannedSong>& batch) noexcept override;
    void finish() noexcept override;

    /** The scratch file's path; empty before the first batch. */
    [[nodiscard]] const std::string& file() const { return mFile; }

    /** Songs kept so far. */
    [[nodiscard]] int64_t count() const { return mCount; }

    /** Throws what made stage or finish fail, if anything did. */
    void throwIfFailed() const;

    /**
     * Attaches the scratch file to `connection` as kSchema, outside any transaction, until the
     * object goes. Throws SqliteError.
     */
    class Attachment {
    public:
        Attachment(Connection& connection, const StagedSongs& songs);
        ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        Connection& mConnection;
    };

private:
    void open();
    [[nodiscard]] bool stagedBefore(const std::string& path);

    std::string mPattern;             // for mkstemp
    std::vector<std::string> mSchema; // the library's songs table and its indexes
    std::string mFile;
    int mLock = -1; // held while the file is in use; a file nobody holds is left over
    std::optional<Connection> mConnection;
    std::optional<WriteTransaction> mTx; // from the first batch to finish
    std::optional<Statement> mInsert;
    std::optional<Statement> mFind;
    std::unordered_set<size_t> mPathHashes;
    int64_t mCount = 0;
    std::exception_ptr mFailure;
};

} // namespace vorrata
