#pragma once

#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "library/LibraryEdit.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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

    /**
     * One field of a bulk edit: set to a value for every listed song, or unchanged so each
     * song keeps its own. For optional values, set(absent) clears the field.
     */
    template <class T> class FieldChange {
    public:
        /** Keeps each song's own value. */
        FieldChange() = default;
        [[nodiscard]] static FieldChange set(T value) { return FieldChange(std::move(value)); }
        [[nodiscard]] static FieldChange unchanged() { return FieldChange(); }

        [[nodiscard]] bool isSet() const noexcept { return mValue.has_value(); }
        /** The set value, or `kept` when unchanged. */
        [[nodiscard]] T valueOr(T kept) const { return mValue ? *mValue : std::move(kept); }

        bool operator==(const FieldChange&) const = default;

    private:
        explicit FieldChange(T value) : mValue(std::move(value)) {}
        std::optional<T> mValue;
    };

    /** The fields the bulk track info dialog applies to several songs at once. */
    struct BulkMetadataChanges {
        FieldChange<std::string> artist;
        FieldChange<std::string> albumArtist;
        FieldChange<std::string> album;
        FieldChange<std::string> genre;
        FieldChange<std::string> composer;
        FieldChange<std::optional<int64_t>> year;
        FieldChange<std::optional<int64_t>> discNumber;

        bool operator==(const BulkMetadataChanges&) const = default;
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

    // Album art and artist pictures: image files in the art and artist-images folders, named
    // from the album or artist id, and the rows that point at them. A new file is complete on
    // disk before a row names it, and older files go only after the rows point at the new one.
    // Ids become file names only in their hexadecimal form, inside the folder given. The file
    // steps run on the caller's thread; only the database steps take the writer's queue.

    /**
     * A cover the user chose: writes the file, points the album and its songs at it and marks
     * the songs whose files take tags for a tag write, then removes the album's cover files of
     * other extensions. Empty data does nothing. Throws std::invalid_argument for an id that is
     * not hexadecimal, std::system_error / filesystem_error when the file cannot be written
     * (nothing changed then), SqliteError (the new file stays; the rows keep their paths).
     */
    void setAlbumArt(const std::string& albumId, std::string_view imageData,
                     const std::filesystem::path& folder);
    /** A cover the background enrichment found: as setAlbumArt, without tag writes. */
    void setAlbumArtPath(const std::string& albumId, std::string_view imageData,
                         const std::filesystem::path& folder);
    /**
     * An artist picture the user chose, stored as "<id>-<ms>.<ext>" and marked "user_edit";
     * the artist's older pictures are removed after the row names the new one. Returns the new
     * file's path. Throws as setAlbumArt; a failure leaves the old picture and the row as they
     * were.
     */
    std::string setArtistImage(const std::string& artistId, std::string_view imageData,
                               const std::filesystem::path& folder);
    /** Points an artist at a picture the enrichment downloaded; the URL only when given. */
    void setArtistArt(const std::optional<std::string>& imageUrl, const std::string& picturePath,
                      const std::string& artistId);
    /** Stores where an artist's picture came from. */
    void setArtistImageUrl(const std::string& value, const std::string& artistId);
    /** Clears the picture of the artist named "Various Artists" (any letter case). */
    void clearVariousArtistsImage();
    /** One song of the album; absent when it has none. */
    [[nodiscard]] std::optional<std::string> anySongOfAlbum(const std::string& albumId);
    /** The song's album id; absent for an unknown song. */
    [[nodiscard]] std::optional<std::string> albumIdOfSong(const std::string& songId);
    /**
     * Writes a cover file "<album id>.<sniffed extension>" into `folder` (created with its
     * parents) atomically, and returns its path. Removes nothing. Throws as setAlbumArt.
     */
    static std::filesystem::path writeArtFile(const std::string& albumId,
                                              std::string_view imageData,
                                              const std::filesystem::path& folder);
    /**
     * Whether a file name is one of the artist's pictures: "<id>.<ext>" or "<id>-...<ext>" for
     * ext jpg, jpeg, png or webp (exact case). Never throws.
     */
    [[nodiscard]] static bool isArtistImageFile(std::string_view name,
                                                std::string_view artistId) noexcept;
    /**
     * Whether a song's file takes tag writes: an mp3, m4a or flac file outside the music
     * folders another application manages. Never throws but bad_alloc.
     */
    [[nodiscard]] static bool takesTagWrite(const std::string& filePath);

    // Metadata edits from the info dialogs. Each rewrites the songs' rows as the user's
    // ('user_edit', so the folder scan keeps them), flags the files that take tags for the
    // tag-write queue, recomputes album and artist ids from the new names (merging or
    // splitting albums), drops albums and artists no song uses, keeps the lyrics store in
    // step, and then refreshes Recently Added in a second write. None records a LibraryEdit.
    // Throws SqliteError; a failed edit changes nothing, a failed refresh leaves the edit.

    /** The track info dialog's edit of one song; a song without a row or file is left alone. */
    void applyMetadataEdit(const std::string& songId, const MetadataEdit& edit);
    /** The album info dialog's edit of every song of the album with id `albumId`. */
    void applyAlbumMetadataEdit(const std::string& albumId, const AlbumMetadataEdit& edit);
    /** The bulk dialog's edit of the listed songs; unknown ids are skipped. */
    void applyBulkChanges(const std::vector<std::string>& songIds,
                          const BulkMetadataChanges& changes);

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
