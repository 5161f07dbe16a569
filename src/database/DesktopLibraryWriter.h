#pragma once

#include "database/LoudnessStore.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * The read-write side of the library database: every change, and the reads that belong to
 * writing. One object owns one read-write connection; its mutex stands for the object's
 * serial queue, so each operation runs alone as one write transaction (or one isolated read)
 * while its caller waits. Objects are cheap to make; several may be open on one file, and
 * SQLite's locks with the 5 s busy timeout order their work.
 *
 * Opening creates the data folder (mode 0700) and, for a file that holds nothing yet, the
 * base tables, so a fresh installation starts with a usable library. Tables and columns that
 * came later are added by the writes that need them, after a probe.
 *
 * Every operation blocks and may be called from any thread, but never from a thread that must
 * stay responsive.
 */
class DesktopLibraryWriter {
public:
    /** One song's editable tag fields, as the track info dialog shows and returns them. */
    struct MetadataEdit {
        std::string title;
        std::string artist;
        std::string album;
        std::string albumArtist;
        std::string composer;
        std::string genre;
        std::optional<int64_t> year;
        std::optional<int64_t> trackNumber;
        std::optional<int64_t> discNumber;
        std::string lyrics;
        std::optional<std::string> originalLyrics;

        bool operator==(const MetadataEdit&) const = default;
    };

    /** The shared fields of an album's songs, as the album info dialog edits them. */
    struct AlbumMetadataEdit {
        std::string albumName;
        std::string albumArtist;
        std::string genre;
        std::optional<int64_t> year;

        bool operator==(const AlbumMetadataEdit&) const = default;
    };

    /** One wished song. serverSeq is 0 when the account service gave none. */
    struct WishlistItem {
        std::string id;
        std::string source;
        std::string title;
        std::string artist;
        std::optional<std::string> album;
        std::optional<std::string> artUrl;
        int64_t addedAt = 0;
        int64_t serverSeq = 0;

        bool operator==(const WishlistItem&) const = default;
    };

    /** Opens ~/.vorrata/vorrata.db. Throws SqliteError (or std::runtime_error without a home). */
    DesktopLibraryWriter();

    /**
     * Opens the database at `path`, creating its folder (mode 0700, one level) and the file
     * when missing. Throws SqliteError on error.
     */
    explicit DesktopLibraryWriter(const std::string& path);

    DesktopLibraryWriter(const DesktopLibraryWriter&) = delete;
    DesktopLibraryWriter& operator=(const DesktopLibraryWriter&) = delete;

    /**
     * Runs `work(WriteTransaction&)` as one write transaction, committed when it returns and
     * rolled back when it throws, and returns its result. Throws what the work or SQLite
     * throws (SqliteError with SQLITE_BUSY after 5 s of waiting for another writer).
     */
    template <class Work>
    auto write(Work&& work) -> std::invoke_result_t<Work&, WriteTransaction&> {
        using Result = std::invoke_result_t<Work&, WriteTransaction&>;
        std::lock_guard lock(mMutex);
        WriteTransaction tx(mConnection);
        if constexpr (std::is_void_v<Result>) {
            work(tx);
            tx.commit();
        } else {
            Result result = work(tx);
            tx.commit();
            return result;
        }
    }

    /**
     * Runs `work(ReadTransaction&)` as one isolated read that refuses writes, and returns its
     * result. Throws what the work or SQLite throws.
     */
    template <class Work> auto read(Work&& work) -> std::invoke_result_t<Work&, ReadTransaction&> {
        std::lock_guard lock(mMutex);
        ReadTransaction tx(mConnection);
        return work(tx);
    }

    /**
     * The general column probe: true when `table` has a column named exactly `column`
     * ("PRAGMA table_info"). Runs inside the caller's transaction. Throws SqliteError, and
     * std::invalid_argument for a table name that is not a plain identifier.
     */
    [[nodiscard]] static bool columnNames(Transaction& tx, std::string_view table,
                                          std::string_view column);

    /**
     * The condition under which a song's stored loudness is current: measured with today's
     * analysis version, and the file's size and modification time unchanged since. IS makes
     * two NULLs match. Every read of stored loudness applies it. Never throws but bad_alloc.
     */
    [[nodiscard]] static std::string currentLoudnessSQL();

    /**
     * Adds to songs whichever of the five loudness columns it lacks, in their order
     * (loudnessLufs, truePeakDb, loudnessVersion, loudnessSize, loudnessMtime). Runs inside
     * the caller's transaction. Throws SqliteError at the first failing probe or statement.
     */
    static void ensureLoudnessColumns(Transaction& tx);

    /**
     * The songs whose stored loudness is not current, ordered by id, with the stamp the
     * database holds for each. Rows without an id or a file path cannot be measured and are
     * left out. One write transaction (the loudness columns may be added). Throws SqliteError.
     */
    [[nodiscard]] std::vector<LoudnessJobItem> loudnessWork();

    /**
     * Stores a song's measurement (an absent value as NULL) under today's measurement
     * version and the given stamp, which should be the one the work list carried. An
     * unknown id changes nothing. One write transaction. Throws SqliteError.
     */
    void saveLoudness(const std::string& songId, std::optional<double> loudnessLufs,
                      std::optional<double> truePeakDb, std::optional<int64_t> fileSize,
                      std::optional<int64_t> lastModified);

    /**
     * How many songs have a current measurement, and how many have none. One write
     * transaction (the loudness columns may be added). Throws SqliteError.
     */
    [[nodiscard]] LoudnessCounts loudnessCounts();

private:
    std::mutex mMutex; // guards mConnection
    Connection mConnection;
};

} // namespace vorrata
