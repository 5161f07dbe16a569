#pragma once

#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"
#include "database/LoudnessStore.h"
#include "database/LyricsCandidate.h"
#include "database/LyricsJobWrite.h"
#include "database/LyricsSource.h"
#include "database/MetadataEdit.h"
#include "database/PendingTagWrite.h"
#include "database/PlayOutboxRecord.h"
#include "database/RecencyStamp.h"
#include "database/RelayEditStore.h"
#include "database/TagWriteStore.h"
#include "database/WishlistItem.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "library/LibraryEdit.h"
#include "library/LibraryEditMerge.h"
#include "lyrics/LyricsStatus.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorrata {

struct CoverTitleStyle;
struct LRCLIBRecord;
class PlaybackContext;
struct ScanRecord;
struct ScanResult;
struct ScannedAlbum;
struct ScannedArtist;
struct ScannedSong;
class StagedSongs;

/**
 * The read-write side of the library database: every change, and the reads that belong to
 * writing. One object owns one read-write connection; its mutex stands for the object's
 * serial queue, so each operation runs alone as one write transaction (or one isolated read)
 * while its caller waits. Objects are cheap to make; several may be open on one file, and
 * SQLite's locks with the 5 s busy timeout order their work.
 *
 * Opening creates the data folder (mode 0700) and, for a file that holds nothing yet, the
 * base tables, so a fresh installation starts with a usable library. Tables and columns that
 * came later (LibrarySchema's additions) are added by the writes that need them, after a
 * probe. The steps the operations are made of live by area in the *Steps namespaces and
 * ArtFiles, each running inside the caller's transaction.
 *
 * Every operation blocks and may be called from any thread, but never from a thread that must
 * stay responsive.
 */
class DesktopLibraryWriter : public RelayEditStore, public TagWriteStore {
public:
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

    // Scan apply and library removal. The two public operations are each one write
    // transaction for the song rows, followed by the Recently Added (and, for a scan, the
    // Favorites) upkeep in writes of their own, so a failure there leaves the main change
    // committed. Song rows are matched to files by path, compared as bytes.

    /**
     * Stores a folder scan: new files are inserted, moved ones (same folder and size) keep
     * their row, vanished ones are deleted, changed ones updated without overwriting what the
     * user edited. A scan that found no usable file changes nothing. Then, when the scan changed
     * any row, refreshes Recently Added and the Favorites playlist. Throws SqliteError; the first
     * write is all or nothing.
     */
    void applyScan(const ScanResult& result);

    /**
     * As above, for a scan that handed songs to `staged` while it read; they are stored in the
     * same first write. Throws what made the staging fail, before changing anything.
     */
    void applyScan(const ScanResult& result, StagedSongs& staged);

    /**
     * The record of the files whose rows hold exactly what their tags said when last scanned
     * (neither edited nor waiting for a tag write), as the scanner takes it to skip reading
     * files that did not change. One read. Throws SqliteError.
     */
    [[nodiscard]] ScanRecord scanRecord();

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
    /** The paths recorded in removed_files; empty when the table does not exist. */
    [[nodiscard]] std::unordered_set<std::string> removedFilePaths();
    /**
     * Records the paths in removed_files with the time `at` (ms), as a removal without the
     * Trash does, so no later scan brings the files back: for files the Trash refused after
     * their songs were removed. An empty list opens no transaction. Throws SqliteError.
     */
    void recordRemovedFiles(const std::vector<std::string>& paths, int64_t at);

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

    // The user's own lyrics decisions from the track info dialog and the find-lyrics sheet.
    // Each is one transaction; rows written here carry source "user", which automatic
    // lookups never replace. `checkedAt` is in whole seconds since 1970. Throws SqliteError.

    /** Stores the record the user picked (its payload, its id), whatever the song had. */
    void chooseLyrics(const std::string& songId, const LRCLIBRecord& record, int64_t checkedAt);
    /** Writes a row with `status` and `source`, without texts or record id. */
    void writeLyricsStatus(const std::string& songId, int64_t checkedAt, std::string_view status,
                           LyricsSource source);
    /** The user's word that the song has no lyrics: "none" from the user, never looked up again. */
    void removeLyrics(const std::string& songId, int64_t checkedAt);
    /**
     * Whether the stored lyrics may be written into the song's file: a file whose tags we
     * write, outside the managed media folder, lyrics found online or given by the user, and
     * a lyrics tag that does not hold that text already. One read.
     */
    [[nodiscard]] bool canSaveLyricsToFile(const std::string& songId);
    /**
     * Copies the stored lyrics (synced, else plain) into the song's lyrics column and flags
     * the song for a tag write; automatic rows then count as coming from the file. False, with
     * nothing written, when the file takes no tags or no text is stored. One write.
     */
    bool saveLyricsToFile(const std::string& songId);

    // The edit log: every change to the shared library (favourites, playlists, the phones'
    // sync choices) arrives as a LibraryEdit from this computer, a phone or the account relay,
    // is judged against the log, carried out and recorded in library_edits, one write
    // transaction per edit.

    /** One write running the edit log's upkeep; the LAN server calls it when it starts. */
    void prepareEditLog();

    /**
     * Judges, applies and records each edit in order, all in one write transaction with a
     * savepoint per edit, and returns the decision per edit id. Stops at the first edit that
     * fails (logged; nothing of it remains) and leaves it and the rest out of the result; when
     * the write itself fails (its commit, or the Favorites upkeep at its end) nothing is stored
     * and the result is empty. Never throws but bad_alloc.
     */
    std::map<std::string, LibraryEditMerge::Decision>
    applyEdits(const std::vector<LibraryEdit>& edits, int64_t appliedAt);

    /**
     * One edit in one write transaction; `relaySeq` is the relay's sequence number for edits
     * that come from the relay. Throws SqliteError; a failure leaves nothing of the edit.
     */
    LibraryEditMerge::Decision applyEdit(const LibraryEdit& edit, int64_t appliedAt,
                                         std::optional<int64_t> relaySeq);

    // Favourites and shuffle settings. Each is one read or one write; throws SqliteError.

    /** The "favorites_playlist" setting: on unless it holds exactly "false". */
    [[nodiscard]] bool favoritesPlaylistEnabled();
    /** The "weighted_shuffle" setting: on unless it holds exactly "false". */
    [[nodiscard]] bool weightedShuffle();
    /** Stores "weighted_shuffle" as "true" or "false". */
    void setWeightedShuffle(bool on);
    /**
     * Stores "favorites_playlist", then creates or removes the Favorites playlist to match
     * what the setting now reads (two writes: a failing second one leaves the setting stored).
     */
    void setFavoritesPlaylistEnabled(bool on);
    /** Creates or removes the Favorites playlist to match the stored setting. */
    void syncFavoritesPlaylist();
    /** One write: the edit log's upkeep, then FavoriteSteps::applyFavorite. */
    void setFavorite(const std::string& songId, bool on, int64_t at);

    // Playlist operations and play stamps. None records an edit; each is one write (the
    // three later-column setters two) and throws SqliteError unchanged.

    /**
     * Stamps the song, then by the context its album and artist (album), its artist (artist)
     * or the playlist (playlist); loose songs stamp only the song. Stamps never go backwards.
     */
    void recordPlay(const std::string& songId, const PlaybackContext& context,
                    const std::optional<std::string>& albumId,
                    const std::optional<std::string>& artistId, int64_t playedAt);
    /** Makes an ordinary playlist with a new lower-case UUID and returns the id. */
    std::string createPlaylist(const std::string& name);
    /** Appends one song unless it is a member already. */
    void addToPlaylist(const std::string& songId, const std::string& playlistId);
    /** Appends the songs in order, skipping members and repeats. */
    void addSongsToPlaylist(const std::vector<std::string>& songIds, const std::string& playlistId);
    /**
     * Takes a song out of a playlist: out of Favorites by clearing the favourite, out of another
     * automatic playlist by an exclusion and a refill, else by deleting the member row.
     */
    void removeFromPlaylist(const std::string& songId, const std::string& playlistId);
    void renamePlaylist(const std::string& playlistId, const std::string& name);
    /** Writes each listed member's index as its position; unlisted members keep theirs. */
    void reorderPlaylist(const std::string& playlistId, const std::vector<std::string>& songIds);
    void deletePlaylist(const std::string& playlistId);
    void setPlaylistCoverBackground(const std::string& playlistId,
                                    const std::optional<std::string>& path);
    void setPlaylistCoverFont(const std::string& playlistId,
                              const std::optional<std::string>& font);
    void setPlaylistCoverFontColor(const std::string& playlistId,
                                   const std::optional<std::string>& color);
    void setPlaylistCoverShadow(const std::string& playlistId, bool shadow);
    /** Stores the description trimmed at both ends; NULL when nothing is left. */
    void setPlaylistDescription(const std::string& playlistId,
                                const std::optional<std::string>& description);
    /** Stores the normalised tags as a JSON array; NULL when none is left. */
    void setPlaylistTags(const std::string& playlistId, const std::vector<std::string>& tags);
    /** Stores the style's JSON; NULL for the standard style. */
    void setPlaylistTitleStyle(const std::string& playlistId, const CoverTitleStyle& style);
    /** Adds playlists.description, tags and coverTitleStyle when missing, in that order. */
    void ensurePlaylistColumns();

    // Play outbox, sync state, recency and wishlist. Each is one read or one write and
    // throws SqliteError unchanged.

    /** Stores a play to send, replacing one with the same event id. */
    void enqueuePlay(const PlayOutboxRecord& record);
    /** Plays in the order they happened, `limit` from `offset`. */
    [[nodiscard]] std::vector<PlayOutboxRecord> playOutboxPage(int64_t limit, int64_t offset);
    void removePlayOutbox(const std::string& eventId);
    /** The sync_state value of `key`; absent when no row has it. */
    [[nodiscard]] std::optional<std::string> syncStateValue(const std::string& key);
    void setSyncState(const std::string& key, const std::string& value);
    /**
     * Raises lastPlayed of the stamped songs, albums, artists and playlists, never lowering
     * it; other entity types are skipped. An empty list opens no transaction.
     */
    void applyRecency(const std::vector<RecencyStamp>& stamps);
    /** A play reported by another device, stamped like a local one. */
    void recordRemotePlay(const std::string& songId, const std::string& contextType,
                          const std::optional<std::string>& contextId,
                          const std::optional<std::string>& albumId,
                          const std::optional<std::string>& artistId, int64_t playedAt);
    /** Stores the items, each replacing a stored one with its id. An empty list does nothing. */
    void saveWishlistItem(const std::vector<WishlistItem>& items);
    /** Deletes one wished song; an id not stored is no error. */
    void deleteWishlistItem(const std::string& id);

    // Settings rows. Each is one read or one write and throws SqliteError unchanged; only a
    // missing row or an unreadable value falls back to the default.

    /** The settings value of `key`; absent when no row has it. */
    [[nodiscard]] std::optional<std::string> setting(const std::string& key);
    /** Stores one settings row, replacing its value. */
    void setSetting(const std::string& key, const std::string& value);
    /** "recently_added_limit" as a whole decimal number; 50 when missing or unreadable. */
    [[nodiscard]] int64_t recentlyAddedLimit();
    /** "music_directories"; empty when missing or not a JSON array of texts. */
    [[nodiscard]] std::vector<std::string> musicDirectories();
    /**
     * Stores the folders as a compact JSON array with escaped slashes. Also throws
     * std::invalid_argument for a path that is not UTF-8; nothing is stored then.
     */
    void setMusicDirectories(const std::vector<std::string>& directories);
    /** "volume_normalization": off only for "0". */
    [[nodiscard]] bool volumeNormalizationEnabled();
    void setVolumeNormalizationEnabled(bool on);
    /** "volume_normalization_started": on only for "1". */
    [[nodiscard]] bool volumeNormalizationStarted();
    void markVolumeNormalizationStarted();

    // Results of the background lyrics pass. Each is one write transaction that first checks the
    // song still matches the candidate it was resolved from (title, artist, album, duration and
    // lyrics tag; a NULL name counts as changed) and that its row, if any, may be replaced.
    // Throws SqliteError unchanged; nothing is written then.

    /**
     * Stores a pass result with the given status, texts, source and service id; the version is
     * made from the texts. `checkedAt` is in whole seconds since 1970.
     */
    LyricsJobWrite storeLyricsResult(const LyricsCandidate& candidate, LyricsStatus status,
                                     const std::optional<std::string>& synced,
                                     const std::optional<std::string>& plain, LyricsSource source,
                                     std::optional<int64_t> lrclibId, int64_t checkedAt);
    /** Stores that the service has nothing for the song ("notFound", from lrclib, no texts). */
    LyricsJobWrite markLyricsNotFound(const LyricsCandidate& candidate, int64_t checkedAt);

    /** Reads the limit, then one write running CleanupSteps::fillRecentlyAdded. */
    void refreshRecentlyAdded();

    // The loudness store: each song's measured loudness and the file stamp it was measured
    // under, in columns of songs added by probing.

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

    // The tag-write queue's database side. The queue itself, which calls the tag writer,
    // lives with the media.

    /** See TagWriteStore::pendingTagWrites. */
    [[nodiscard]] std::vector<PendingTagWrite> pendingTagWrites() override;
    /** See TagWriteStore::markTagsWritten. */
    void markTagsWritten(const PendingTagWrite& entry) override;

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

    // The edit relay through the account server. Outgoing: pages of logged edits that have no
    // relay sequence number yet (relaySeq NULL), completed with song details and small album
    // thumbnails within an art budget per page. Incoming: pages of relayed edits applied after
    // the cursor kept in sync_state; this computer's own edits coming back only get their
    // sequence number. An edit is stamped only when the relay hands it back, never for having
    // been pushed.

    /**
     * Up to `limit` pending edits in outgoing form, in log order. Bodies that do not decode are
     * passed over (logged once each, left pending), so they never hold the page up. Runs the
     * edit log's upkeep first when the log lacks relaySeq; thumbnails are made after the reads.
     * Throws SqliteError.
     */
    [[nodiscard]] std::vector<LibraryEdit> pendingRelayPage(int64_t limit) override;
    /** The stored cursor; 0 when missing or not a decimal 64-bit number. Throws SqliteError. */
    [[nodiscard]] int64_t relayCursor() override;
    /** See RelayEditStore::applyRelayPage. Never throws but bad_alloc. */
    [[nodiscard]] RelayApplyResult applyRelayPage(const std::vector<RelayEdit>& page,
                                                  const std::string& ownDeviceId,
                                                  int64_t appliedAt) override;
    /** Gives the pending edit `editId` the relay's number `seq`. Throws SqliteError. */
    void markRelayed(int64_t seq, const std::string& editId);
    /** markRelayed for every entry of the page in one write; none for an empty page. */
    void markPageRelayed(const std::vector<RelayEdit>& page);

private:
    std::mutex mMutex; // guards mConnection
    Connection mConnection;
};

} // namespace vorrata
