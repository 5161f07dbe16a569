#pragma once

#include "database/LibrarySchema.h"
#include "database/WishlistItem.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Normalization.h"
#include "library/Playlist.h"
#include "library/Track.h"
#include "library/TrackLoudness.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace vorrata {

class PlaylistTallies;
class SongTallies;
struct AlbumRow;
struct ArtistRow;
struct PlaylistRow;

/** Every list of the library, as one reload of the library model reads them. */
struct LibraryLists {
    std::vector<Playlist> playlists;
    std::vector<Album> albums;
    std::vector<Artist> artists;
    std::vector<Track> songs;
    std::vector<Playlist> archivedPlaylists;
    std::vector<Album> recentAlbums;
    std::vector<Artist> recentArtists;
    std::vector<Playlist> recentPlaylists;
};

class DesktopLibraryReader;

/**
 * A second reader on the same file, lent to DesktopLibraryReader::reload() to read a stretch of
 * the songs on another thread beside the reload's own read. `versionBefore` is its
 * dataVersion(), read before the reload's read began: it reads only if that still holds once
 * its own read has begun, as then nothing was committed between the two reads' beginnings and
 * both see one snapshot. Otherwise, or when it fails, the reload reads those songs itself.
 */
struct ReloadHelper {
    DesktopLibraryReader* reader = nullptr;
    int64_t versionBefore = 0;
};

/**
 * The read-only side of the library database: one read-only connection (never creating a
 * file) and the library snapshot the screens show. Its mutex stands for the object's serial
 * queue, so each operation runs alone as one isolated read while its caller waits (or, on a
 * thread holding a read, inside that one). Nothing is cached between operations but what the
 * file holds of the later layouts, taken once at the opening (additions()): a table or column
 * the file lacks gives the documented empty answer.
 *
 * The reads of the other areas live in small read stores made on a reader (ManifestReadStore,
 * DeviceReadStore, LyricsReadStore, MetadataReadStore), each running its statements through
 * read() and readStatement(); a user is handed only the store it needs, or the store's
 * interface where a test must make it fail.
 *
 * The lists count songs and albums live instead of trusting the stored counts, take an
 * album's artist from its songs, and carry loudness only while the stored measurement still
 * belongs to the file as it is.
 *
 * Every operation blocks and may be called from any thread, but never from a thread that must
 * stay responsive. Every operation throws SqliteError and RowDecodeError unchanged (a
 * required column holding NULL fails the whole list); the reader stays usable afterwards.
 */
class DesktopLibraryReader {
public:
    /** Names the opening of a file outside any owner (see the constructor taking it). */
    struct Unowned {
        explicit Unowned() = default;
    };
    static constexpr Unowned unowned{};

    /**
     * Opens the database at `path` read-only as it is found, migrated or not, for the tools and
     * tests that read a file no owner of theirs opened; the program reads through its owner's
     * readers (DatabaseOwner::reader()). Throws LibrarySchema::NewerLayoutError for a file a
     * newer program wrote, SqliteError on error (SQLITE_CANTOPEN if missing).
     */
    DesktopLibraryReader(Unowned, const std::string& path);

    DesktopLibraryReader(const DesktopLibraryReader&) = delete;
    DesktopLibraryReader& operator=(const DesktopLibraryReader&) = delete;

    /**
     * Runs `work(ReadTransaction&)` as one isolated read and returns its result; inside the
     * read this thread holds (holdRead()), when there is one.
     */
    template <class Work> auto read(Work&& work) -> std::invoke_result_t<Work&, ReadTransaction&> {
        if (mHolder.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            return work(*mHeld);
        }
        std::lock_guard lock(mMutex);
        ReadTransaction tx(mConnection);
        return work(tx);
    }

    /**
     * Runs `work(Transaction&)` as a read without BEGIN (StatementRead), for work of one
     * statement, which sees one snapshot by itself; inside the read this thread holds, when
     * there is one.
     */
    template <class Work>
    auto readStatement(Work&& work) -> std::invoke_result_t<Work&, Transaction&> {
        if (mHolder.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            return work(*mHeld);
        }
        std::lock_guard lock(mMutex);
        StatementRead tx(mConnection);
        return work(tx);
    }

    /** One read kept open for the thread that made it (holdRead()); ends when destroyed. */
    class HeldRead {
    public:
        HeldRead(const HeldRead&) = delete;
        HeldRead& operator=(const HeldRead&) = delete;
        ~HeldRead();

    private:
        friend class DesktopLibraryReader;
        explicit HeldRead(DesktopLibraryReader& reader) : mReader(reader), mLock(reader.mMutex) {}

        DesktopLibraryReader& mReader;
        std::unique_lock<std::mutex> mLock;
        std::optional<ReadTransaction> mTransaction; // ends before the lock is let go
    };

    /**
     * Begins one read that the calling thread keeps until the answer is destroyed: the
     * thread's operations run in it, all seeing one snapshot and paying for one transaction
     * between them, while other threads' operations wait for it to end. For a few short
     * reads in a row; never nested. Absent when the read cannot begin: each operation then
     * begins its own, and reports its own failure.
     */
    [[nodiscard]] std::unique_ptr<HeldRead> holdRead();

    /**
     * What the file held of the later layouts when this reader opened it: everything on a
     * migrated file. The read stores shape their statements by it.
     */
    [[nodiscard]] const LibrarySchema::Additions& additions() const noexcept { return mAdditions; }

    // Lists. The library model reads them in this order on every reload.

    /** Active playlists (every playlist on a file without archiving), auto ones first. */
    [[nodiscard]] std::vector<Playlist> playlists();
    /** Every album, by name regardless of case. */
    [[nodiscard]] std::vector<Album> albums();
    /** Every artist, by name regardless of case. */
    [[nodiscard]] std::vector<Artist> artists();
    /** Every song, by title regardless of case. */
    [[nodiscard]] std::vector<Track> songs();
    /** Archived playlists, most recently archived first; empty on a file without archiving. */
    [[nodiscard]] std::vector<Playlist> archivedPlaylists();
    /** Up to `limit` albums ever played, most recent first. */
    [[nodiscard]] std::vector<Album> recentAlbums(int64_t limit);
    /** Up to `limit` artists ever played, most recent first. */
    [[nodiscard]] std::vector<Artist> recentArtists(int64_t limit);
    /** Up to `limit` active playlists ever played, most recent first. */
    [[nodiscard]] std::vector<Playlist> recentPlaylists(int64_t limit);

    /**
     * All of the above as one read, so the lists agree with each other even while a writer
     * works: the recent albums and artists up to `recentLimit` each, the recent playlists up
     * to the number of active ones (at least 1). Each list equals what its own operation
     * gives on the same file; reading them together costs about half as much.
     * `songStorage`, a song list no longer used, lends its memory to the new one, whatever
     * songs it holds. The songs are read in stretches on other threads: by `helper`, when
     * given, and, for a file of a few thousand songs or more where this process may run on four
     * processors or more, by readers of the same file that the reload opens for the purpose,
     * with their versions taken as a lent helper's is (never inside a read this thread holds).
     * With enough of them this reader reads the other lists meanwhile.
     */
    [[nodiscard]] LibraryLists reload(int64_t recentLimit = 20, std::vector<Track> songStorage = {},
                                      std::optional<ReloadHelper> helper = std::nullopt);

    /**
     * Whether this reader reads the file as it stands (a disk too full for SQLite's WAL index
     * at opening): it sees no later commit, so a reader for the library as it is now is opened
     * anew.
     */
    [[nodiscard]] bool readsAsItStands() const noexcept { return mAsItStands; }

    /**
     * SQLite's data_version of this reader's connection: it differs from the one this reader
     * gave before exactly when another connection has committed since. Read inside a held
     * read, it belongs to that read's snapshot.
     */
    [[nodiscard]] int64_t dataVersion();

    /**
     * Lets go of the file's mapping: what a whole-library read left mapped stops counting as
     * the process's memory, and later reads (a few rows each) go through the file. `mapFile`
     * maps it again before the next whole read. Both throw SqliteError and must not be called
     * while a read is held.
     */
    void unmapFile();
    void mapFile();

    /** The album's songs by disc and track number (songs without them last), then title. */
    [[nodiscard]] std::vector<Track> albumSongs(const std::string& albumId);
    /** The albums the artist has songs on, newest year first (no year last), then by name. */
    [[nodiscard]] std::vector<Album> artistAlbums(const std::string& artistId);
    /** The playlist's songs in playlist order. */
    [[nodiscard]] std::vector<Track> playlistSongs(const std::string& playlistId);

    // Details.

    /** The stored text of setting `key`; absent without a row or for NULL. */
    [[nodiscard]] std::optional<std::string> setting(const std::string& key);
    /**
     * The song's current loudness and its album's; absent for an unknown song and on a file
     * without the loudness columns. The album values come only when every song of the album
     * has a current measurement.
     */
    [[nodiscard]] std::optional<TrackLoudness> albumLoudness(const std::string& songId);
    /** The wishlist, newest first; empty before the first wishlist write. */
    [[nodiscard]] std::vector<WishlistItem> wishlist();

private:
    // The owner opens its readers once the file is migrated, or known to stay as it is for now.
    friend class DatabaseOwner;
    explicit DesktopLibraryReader(const std::string& path);

    static std::string currentLoudnessColumns(bool hasLoudness);
    static std::unordered_map<std::string, AlbumLoudness>
    albumLoudnessMap(ReadTransaction& tx, bool hasLoudness, std::string_view condition,
                     const std::optional<std::string>& argument);
    static std::vector<Track> songList(ReadTransaction& tx, const LibrarySchema::Additions& file,
                                       std::string_view table, std::string_view from,
                                       std::string_view loudnessCondition,
                                       const std::string& argument);
    static std::vector<Track> allSongs(ReadTransaction& tx, const LibrarySchema::Additions& file,
                                       std::vector<Track> storage = {});
    static std::vector<Album> albumList(Statement& statement, const SongTallies& tallies);
    static std::vector<Album> albumList(std::vector<AlbumRow> rows, const SongTallies& tallies);
    static std::vector<Artist> artistList(Statement& statement, const SongTallies& tallies);
    static std::vector<Artist> artistList(std::vector<ArtistRow> rows, const SongTallies& tallies);
    static std::vector<Playlist> playlistList(std::vector<PlaylistRow> rows,
                                              const PlaylistTallies& tallies);
    static std::vector<Playlist> playlistListOf(ReadTransaction& tx, Statement& statement);
    /**
     * Up to `wanted` readers of this file of its own, each added to `helpers` with its version;
     * none where this reader could not be helped alike, or the file is small.
     */
    std::vector<std::unique_ptr<DesktopLibraryReader>>
    openHelpers(size_t wanted, std::vector<ReloadHelper>& helpers);

    std::mutex mMutex; // guards mConnection
    Connection mConnection;
    // The thread holding a read and its transaction; only that thread reads mHeld.
    std::atomic<std::thread::id> mHolder{};
    ReadTransaction* mHeld = nullptr;
    LibrarySchema::Additions mAdditions;
    bool mAsItStands = false;
    std::string mPath;
};

} // namespace vorrata
