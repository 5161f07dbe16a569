#pragma once

#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vorrata {

struct ScanResult;
struct ScannedAlbum;
struct ScannedArtist;
struct ScannedSong;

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

    // Scan apply and library removal. The two public operations are each one write
    // transaction for the song rows, followed by the Recently Added (and, for a scan, the
    // Favorites) upkeep in writes of their own, so a failure there leaves the main change
    // committed. The steps that take a transaction run inside the caller's write. Song rows
    // are matched to files by path, compared as bytes.

    /**
     * Stores a folder scan: new files are inserted, moved ones (same folder and size) keep
     * their row, vanished ones are deleted, changed ones updated without overwriting what the
     * user edited. A scan without songs changes nothing. Then refreshes Recently Added and the
     * Favorites playlist. Throws SqliteError; the first write is all or nothing.
     */
    void applyScan(const ScanResult& result);

    /** The first write of applyScan. Throws SqliteError. */
    static void applyScanRows(WriteTransaction& tx, const std::vector<ScannedSong>& songs,
                              const std::vector<ScannedAlbum>& albums,
                              const std::vector<ScannedArtist>& artists);

    /**
     * The songs whose rows hold exactly what their files' tags said when last scanned (neither
     * edited nor waiting for a tag write), by file path, as the scanner takes them to skip
     * reading files that did not change. One read. Throws SqliteError.
     */
    [[nodiscard]] std::unordered_map<std::string, ScannedSong> scannedSongsOnRecord();

    /** Inserts one scanned song as a new, unedited, unfavoured row. Throws SqliteError. */
    static void insertScannedSong(WriteTransaction& tx, const ScannedSong& song);

    /**
     * Takes the songs out of the library and returns the paths of their files when
     * `moveToTrash` (for the caller to trash); otherwise records the paths in removed_files so
     * no later scan brings them back, and returns nothing. An empty list does nothing. The
     * Recently Added refresh afterwards is logged when it fails, never thrown: the removal is
     * committed by then and its paths must reach the caller. Throws SqliteError when the
     * removal itself fails (nothing is removed then).
     */
    [[nodiscard]] std::vector<std::string> removeSongs(const std::vector<std::string>& songIds,
                                                       bool moveToTrash);
    /** removeSongs for the album's songs, read beforehand in their own read. */
    [[nodiscard]] std::vector<std::string> removeAlbum(const std::string& albumId,
                                                       bool moveToTrash);
    /** removeSongs for the artist's songs, read beforehand in their own read. */
    [[nodiscard]] std::vector<std::string> removeArtist(const std::string& artistId,
                                                        bool moveToTrash);
    /** The ids of the album's songs, in the order the database returns them. */
    [[nodiscard]] std::vector<std::string> songIdsOfAlbum(const std::string& albumId);
    /** The ids of the artist's songs, in the order the database returns them. */
    [[nodiscard]] std::vector<std::string> songIdsOfArtist(const std::string& artistId);
    /**
     * The removal's write: returns the stored paths of the songs found. Throws SqliteError
     * (also for more ids than SQLite takes as statement arguments).
     */
    static std::vector<std::string>
    removeSongRows(WriteTransaction& tx, const std::vector<std::string>& songIds, bool moveToTrash);
    /** The paths recorded in removed_files; empty when the table does not exist. */
    [[nodiscard]] std::unordered_set<std::string> removedFilePaths();
    /** The same read inside the caller's transaction. */
    [[nodiscard]] static std::unordered_set<std::string> removedFilePaths(Transaction& tx);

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
