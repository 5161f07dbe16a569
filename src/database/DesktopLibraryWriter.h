#pragma once

#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"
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

    // Paired devices, device keys and the server identity. Every operation is one write
    // transaction and throws SqliteError unchanged; writes aimed at an unknown device change
    // nothing and report no error.

    /** Adds devices.approval when missing (phones registered before it read as approved). */
    void ensureApprovalColumn();
    /**
     * Records where a phone was seen. A known phone keeps its name, times and approval; a new
     * one is registered pending, converting at 320 kbit/s and syncing the whole library.
     * Returns true when the phone was new.
     */
    bool upsertDeviceAddress(const std::string& id, const std::string& name,
                             const std::optional<std::string>& lastIpAddress,
                             std::optional<int64_t> lastIpPort, int64_t registeredAt);
    /** Writes the whole record, replacing any row with its id. */
    void saveDevice(const DeviceRecord& device);
    /** Sets a phone's approval. */
    void setApproval(const std::string& deviceId, DeviceApproval approval);
    /** Replaces a phone's sync rows by `rows`, each stored with its own device id. */
    void replaceSyncConfig(const std::string& deviceId, const std::vector<SyncConfigRow>& rows);
    /** Removes a phone with its key and sync rows; the library itself is untouched. */
    void deleteDevice(const std::string& deviceId);
    /** Sets a phone's lossless conversion and bit rate (kbit/s). */
    void setConversion(const std::string& deviceId, bool enabled, int64_t bitrate);
    /**
     * The server identity, made on first use with `now` as its time; fixed from then on.
     * Two writers asking at once get the same identity.
     */
    ServerIdentity serverIdentity(int64_t now);
    /**
     * Pairs a phone: a new one is registered approved, converting at 320 kbit/s and syncing
     * the whole library; a known one gets the new name and is approved, the rest kept.
     * Returns true when the phone was new.
     */
    bool registerDevice(const std::string& id, const std::string& name, int64_t registeredAt);
    /**
     * Makes a new key for the device and stores its digest with `permissions`, replacing the
     * device's earlier key. Returns the key: the only copy, for the phone. Also throws
     * std::system_error when the kernel refuses random bytes.
     */
    [[nodiscard]] std::string storeDeviceKey(const std::string& deviceId,
                                             const KeyPermissions& permissions, int64_t createdAt);
    /** Replaces the permissions of the device's key; a device without a key stays so. */
    void setDevicePermissions(const std::string& deviceId, const KeyPermissions& permissions);
    /**
     * Once per library, drops every device key from before pairing by one code; returns true
     * the time it did.
     */
    bool resetKeysOnce();
    /** Stamps the phone's last sync; returns false for an unknown phone. */
    bool markDeviceSynced(const std::string& deviceId, int64_t syncedAt);
    /** Renames a phone; the name is stored as given. */
    void renameDevice(const std::string& deviceId, const std::string& name);

private:
    std::mutex mMutex; // guards mConnection
    Connection mConnection;
};

} // namespace vorrata
