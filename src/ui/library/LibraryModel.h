#pragma once

#include "database/DesktopLibraryReader.h"
#include "database/MetadataEdit.h"
#include "database/StoredLyrics.h"
#include "database/WishlistAddOutcome.h"
#include "database/WishlistItem.h"
#include "library/Album.h"
#include "library/AlbumSongs.h"
#include "library/Artist.h"
#include "library/CoverTitleStyle.h"
#include "library/LibraryEdit.h"
#include "library/Playlist.h"
#include "library/SongSearchResult.h"
#include "library/Track.h"
#include "library/TrackLoudness.h"
#include "lyrics/LRCLIBRecord.h"
#include "ui/kit/Background.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class ArtStore;
class AudioTagWriting;
class MetadataStore;
class PlaylistStore;
class RemovalStore;
class Trash;
class UserLyricsStore;

/** Why LibraryModel::query did not run its body. */
class QueryError : public std::runtime_error {
public:
    enum class Kind {
        /** No reload has opened the library (yet, or since the last failed one). */
        LibraryUnavailable,
    };
    explicit QueryError(Kind kind);
    [[nodiscard]] Kind kind() const noexcept { return mKind; }

private:
    Kind mKind;
};

/** Which song's lyrics changed last, and how many lyrics changes there were. */
struct LyricsChange {
    std::string songId;
    int64_t count = 0;
    bool operator==(const LyricsChange&) const = default;
};

/** A playlist's details as the details sheet saves them. */
struct PlaylistDetails {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> tags;
    std::optional<std::string> coverBackground;
    std::optional<std::string> coverFont;
    std::optional<std::string> coverFontColor;
    bool coverShadow = true;
    CoverTitleStyle titleStyle;
};

/**
 * The observable copy of the library database that every screen reads, and the road by which
 * screens change the library.
 *
 * A reload reads the whole library on a pool thread through a new read-only connection and
 * publishes it here property by property: a value equal to the one held is kept and notifies
 * nobody, so a reload that finds nothing changed redraws only what watches reloadToken or the
 * reader. The big lists are immutable and shared, so the worker compares the new lists with
 * the ones published when it started and the GUI thread only swaps pointers; the replaced lists
 * are freed on a pool thread. When reloads overlap, the one started last wins: an older
 * snapshot that finishes later is dropped.
 *
 * Changes take three roads: edits of the shared library through the edit chain (one
 * dedicated thread, so they reach the edit log in call order), direct store calls for
 * automatic playlists and playlist details, and the metadata runner (a store step, then the
 * pending tag writes into the audio files, then a full reload).
 *
 * Main thread only: every operation starts and ends there and properties change only there.
 * Database and file work runs on pool threads that receive connections and plain values,
 * never the model; their results come back only while the model still exists.
 */
class LibraryModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)
    Q_PROPERTY(qint64 reloadToken READ reloadToken NOTIFY reloadTokenChanged)
    Q_PROPERTY(qint64 artworkToken READ artworkToken NOTIFY artworkTokenChanged)
    Q_PROPERTY(bool showAudioInfo READ showAudioInfo NOTIFY showAudioInfoChanged)
    Q_PROPERTY(QVariantMap lyricsChange READ lyricsChangeForView NOTIFY lyricsChangeChanged)

public:
    /** Milliseconds since 1970; called on the main thread and on pool threads. */
    using Clock = std::function<int64_t()>;
    /** The stores a metadata change writes through, all over the runner's one connection. */
    struct MetadataStores {
        MetadataStore& metadata;
        ArtStore& art;
        UserLyricsStore& lyrics;
    };
    /** A metadata change: writes through the open stores, throwing on the first failure. */
    using WriterStep = std::function<void(MetadataStores&)>;
    /** A removal: takes songs out and returns the file paths to move to the Trash. */
    using RemovalStep = std::function<std::vector<std::string>(RemovalStore&)>;
    /** Looks up an album's cover online: (artist, album) to the picture's bytes, or none. */
    using AlbumArtFetch =
        std::function<QCoro::Task<std::optional<std::string>>(std::string, std::string)>;

    /**
     * A model in the initial state, over the library file at `databasePath`. `tagWriter` and
     * `trash` must outlive the model and every task it started.
     */
    LibraryModel(std::string databasePath, const AudioTagWriting& tagWriter, const Trash& trash,
                 Clock clock, QObject* parent = nullptr);
    ~LibraryModel() override;

    // State, as last published.

    [[nodiscard]] const std::vector<Album>& albums() const noexcept { return *mAlbums; }
    [[nodiscard]] const std::vector<Artist>& artists() const noexcept { return *mArtists; }
    /** The published lists themselves, kept alive by whoever holds them. */
    [[nodiscard]] std::shared_ptr<const std::vector<Album>> sharedAlbums() const noexcept {
        return mAlbums;
    }
    [[nodiscard]] std::shared_ptr<const std::vector<Artist>> sharedArtists() const noexcept {
        return mArtists;
    }
    [[nodiscard]] const std::vector<Track>& tracks() const noexcept { return *mTracks; }
    /** The same list, shared with work that reads it on another thread. */
    [[nodiscard]] std::shared_ptr<const std::vector<Track>> sharedTracks() const noexcept {
        return mTracks;
    }
    /** The active playlists. */
    [[nodiscard]] const std::vector<Playlist>& playlists() const noexcept { return *mPlaylists; }
    [[nodiscard]] std::shared_ptr<const std::vector<Playlist>> sharedPlaylists() const noexcept {
        return mPlaylists;
    }
    [[nodiscard]] const std::vector<Playlist>& archivedPlaylists() const noexcept {
        return *mArchivedPlaylists;
    }
    [[nodiscard]] const std::vector<Album>& recentAlbums() const noexcept { return *mRecentAlbums; }
    [[nodiscard]] const std::vector<Artist>& recentArtists() const noexcept {
        return *mRecentArtists;
    }
    /** Every active playlist once: the played ones, most recent first, then the others. */
    [[nodiscard]] const std::vector<Playlist>& playlistsByRecency() const noexcept {
        return *mPlaylistsByRecency;
    }
    [[nodiscard]] const std::unordered_set<std::string>& favoriteIds() const noexcept {
        return *mFavoriteIds;
    }
    [[nodiscard]] const std::vector<WishlistItem>& wishlist() const noexcept { return mWishlist; }
    [[nodiscard]] bool showAudioInfo() const noexcept { return mShowAudioInfo; }
    /** The message of the last failed reload; absent after a successful one. */
    [[nodiscard]] const std::optional<std::string>& loadError() const noexcept {
        return mLoadError;
    }
    [[nodiscard]] QString loadErrorText() const;
    [[nodiscard]] bool hasLoaded() const noexcept { return mHasLoaded; }
    [[nodiscard]] int64_t reloadToken() const noexcept { return mReloadToken; }
    [[nodiscard]] int64_t artworkToken() const noexcept { return mArtworkToken; }
    [[nodiscard]] const LyricsChange& lyricsChange() const noexcept { return mLyricsChange; }
    [[nodiscard]] QVariantMap lyricsChangeForView() const;
    /** The connection of the last successful reload; null before one and after a failure. */
    [[nodiscard]] const std::shared_ptr<DesktopLibraryReader>& reader() const noexcept {
        return mReader;
    }

    // Hooks the application sets once, when the library could be opened for writing.

    std::function<QCoro::Task<>(std::string)> onRemoveWishlist;
    std::function<QCoro::Task<std::vector<SongSearchResult>>(std::string)> onSearchSongs;
    std::function<QCoro::Task<WishlistAddOutcome>(SongSearchResult)> onAddWishlist;
    std::function<void()> onEditsApplied;
    /** The online cover lookup of findAlbumArt; without it findAlbumArt does nothing. */
    AlbumArtFetch albumArtFetch;
    /**
     * Called on the pool thread at the start of every snapshot load with the reload's
     * sequence number (1 for the first). Tests hold a reload back with it.
     */
    std::function<void(int64_t)> beforeSnapshotLoad;

    // Reloads and queries.

    /** Reads the whole library and publishes it (or the failure), reloadToken last. */
    QCoro::Task<> reload();
    /** Re-reads the recently played albums, artists and playlists; nothing without a reader. */
    QCoro::Task<> reloadRecents();
    /** Re-reads the wishlist; a failed read empties it; nothing without a reader. */
    QCoro::Task<> reloadWishlist();

    /**
     * Runs `body(reader)` on a pool thread with the open reader and returns its value. Throws
     * QueryError(LibraryUnavailable) without a reader (starting nothing), or what the body
     * throws.
     */
    template <class Body>
    auto query(Body body) -> QCoro::Task<std::invoke_result_t<Body&, DesktopLibraryReader&>> {
        std::shared_ptr<DesktopLibraryReader> reader = mReader;
        if (!reader) {
            throw QueryError(QueryError::Kind::LibraryUnavailable);
        }
        auto pending1 = Background::run(
            &mReadPool, [reader = std::move(reader), body = std::move(body)]() mutable {
                return body(*reader);
            });
        co_return co_await std::move(pending1);
    }

    // Query bodies. Plain functions for query(); any thread.

    static std::vector<Track> albumSongs(DesktopLibraryReader& reader, const std::string& albumId);
    static std::vector<Album> artistAlbums(DesktopLibraryReader& reader,
                                           const std::string& artistId);
    static std::vector<Track> playlistSongs(DesktopLibraryReader& reader,
                                            const std::string& playlistId);
    /**
     * The artist's albums, oldest year first (undated last, then by lower-cased name, bytewise;
     * stable), each with all of its songs in album order. The first failing read fails it all.
     */
    static std::vector<AlbumSongs> artistSongs(DesktopLibraryReader& reader,
                                               const std::string& artistId);
    /** playlistSongs through query(). */
    QCoro::Task<std::vector<Track>> playlistSongs(std::string playlistId);

    // The edit chain, favourites and playlists.

    /**
     * Stamps each change as an edit of this computer and writes the batch through the edit
     * chain; returns when it is written (or failed, logged). Then calls onEditsApplied. Does
     * not reload.
     */
    QCoro::Task<> applyEdits(std::vector<LibraryEdit::Change> changes);
    /** Flips the song's favourite at once, writes the edit, then reloads. */
    QCoro::Task<> setFavorite(std::string songId);
    /** Adds the album's songs in album order, then reloads; an empty album does nothing. */
    QCoro::Task<> addAlbumToPlaylist(std::string albumId, std::string playlistId);
    QCoro::Task<> removeFromPlaylist(std::string songId, std::string playlistId);
    /** Archives a user's playlist; deletes an automatic one outright. Then reloads. */
    QCoro::Task<> deletePlaylist(std::string playlistId);
    /** The new playlist's id once the reload shows it; absent when the write failed. */
    QCoro::Task<std::optional<std::string>> createPlaylist(std::string name);
    /** Writes the new order; no reload. */
    QCoro::Task<> reorderPlaylist(std::string playlistId, std::vector<std::string> songIds);
    /** Renames through the edit chain when the trimmed name is new, writes the rest directly. */
    QCoro::Task<> savePlaylistDetails(PlaylistDetails details);
    QCoro::Task<std::optional<AlbumMetadataEdit>> albumEditFields(std::string albumId);
    /** The album edit through the runner; any cover bytes (empty too) raise artworkToken. */
    QCoro::Task<> saveAlbumEdit(std::string albumId, AlbumMetadataEdit edit,
                                std::optional<std::string> cover);
    /**
     * The album edit's step: with a cover, it lands on the album the edited songs belong to
     * afterwards (a renamed album has a new id).
     */
    static void albumEditStep(MetadataStores& stores, const std::optional<std::string>& cover,
                              const std::string& albumId, const AlbumMetadataEdit& edit);
    /** Stores the user's pick through the runner, then raises lyricsChange. */
    QCoro::Task<> chooseLyrics(std::string songId, LRCLIBRecord record);
    /** Through onAddWishlist; an added item goes to the front unless listed already. */
    QCoro::Task<WishlistAddOutcome> addToWishlist(SongSearchResult result);
    /** Removes the item at once and tells onRemoveWishlist without waiting. */
    void removeFromWishlist(const std::string& itemId);
    /**
     * The song's loudness for normalisation, read synchronously through the model's own small
     * connection (queries never hold it up). Absent without a reader or on failure (logged).
     */
    [[nodiscard]] std::optional<TrackLoudness> currentLoudness(const std::string& songId);

    // Metadata edits, lyrics and removal.

    /**
     * Runs `step` on a new connection, then writes the pending tags into the audio files (only
     * after a step that succeeded), then reloads, whatever happened. Failures are logged; the
     * result is the description of a connection or step failure (a tag write that fails is not
     * one: the edit is stored and the file stays flagged).
     */
    QCoro::Task<std::optional<std::string>> writeAndReload(WriterStep step);
    /** The song's editable fields through query(); absent (logged) on any failure. */
    QCoro::Task<std::optional<MetadataEdit>> editFields(std::string songId);
    /**
     * The song edit; a new cover lands on the song's album after the edit. The result is the
     * failure's description when the edit was not stored.
     */
    QCoro::Task<std::optional<std::string>> saveTrackEdit(std::string songId, MetadataEdit edit,
                                                          std::optional<std::string> cover);
    static void applyBulkChanges(MetadataStore& metadata, const std::vector<std::string>& ids,
                                 const BulkMetadataChanges& changes);
    static void saveArtistImage(ArtStore& art, const std::string& artistId,
                                const std::string& bytes);
    /** applyBulkChanges through the runner. */
    QCoro::Task<> applyBulkChanges(std::vector<std::string> ids, BulkMetadataChanges changes);
    /** saveArtistImage through the runner. */
    QCoro::Task<> setArtistImage(std::string artistId, std::string bytes);
    /**
     * Looks the cover up online; a readable picture is stored through the runner and raises
     * artworkToken. Nothing found, or nothing readable: nothing happens.
     */
    QCoro::Task<> findAlbumArt(std::string albumId, std::string artistName, std::string albumName);
    QCoro::Task<> saveLyricsToFile(std::string songId);
    QCoro::Task<> removeLyrics(std::string songId);
    /** The song's stored lyrics through a new connection; absent on any failure. */
    QCoro::Task<std::optional<StoredLyrics>> storedLyrics(std::string songId);
    /** Whether the lyrics may go into the song's file; false on any failure. */
    QCoro::Task<bool> canSaveLyricsToFile(std::string songId);
    /**
     * Runs the removal on a new connection, moves the returned files to the Trash (a refused file
     * is logged and recorded as removed, so no scan brings it back), then reloads.
     */
    QCoro::Task<> removeFromLibrary(RemovalStep step);
    static std::vector<std::string> removeSongStep(RemovalStore& removals,
                                                   const std::string& songId, bool moveToTrash);
    static std::vector<std::string> removeAlbumStep(RemovalStore& removals,
                                                    const std::string& albumId, bool moveToTrash);
    static std::vector<std::string> removeArtistStep(RemovalStore& removals,
                                                     const std::string& artistId, bool moveToTrash);

    // The same operations for views, which cannot await: each starts the operation and
    // returns at once.

    Q_INVOKABLE void startReload();
    Q_INVOKABLE void startSetFavorite(const QString& songId);
    Q_INVOKABLE void startRemoveFromPlaylist(const QString& songId, const QString& playlistId);
    Q_INVOKABLE void startDeletePlaylist(const QString& playlistId);
    Q_INVOKABLE void startAddAlbumToPlaylist(const QString& albumId, const QString& playlistId);
    Q_INVOKABLE void startRemoveFromWishlist(const QString& itemId);
    Q_INVOKABLE void startFindAlbumArt(const QString& albumId, const QString& artistName,
                                       const QString& albumName);
    Q_INVOKABLE void startSaveLyricsToFile(const QString& songId);
    Q_INVOKABLE void startRemoveLyrics(const QString& songId);
    /** removeFromLibrary of a song ("song"), album ("album") or artist ("artist"). */
    Q_INVOKABLE void startRemoveFromLibrary(const QString& kind, const QString& id,
                                            bool moveToTrash);

signals:
    void albumsChanged();
    void artistsChanged();
    void tracksChanged();
    void playlistsChanged();
    void archivedPlaylistsChanged();
    void recentAlbumsChanged();
    void recentArtistsChanged();
    void playlistsByRecencyChanged();
    void showAudioInfoChanged();
    void favoriteIdsChanged();
    void loadErrorChanged();
    void hasLoadedChanged();
    void reloadTokenChanged();
    void artworkTokenChanged();
    void wishlistChanged();
    void lyricsChangeChanged();
    void readerChanged();

private:
    template <class T> using Shared = std::shared_ptr<const T>;
    struct Lists;
    struct Snapshot;
    struct Loaded;

    Lists publishedLists() const;
    void publish(int64_t sequence, Loaded loaded);
    void raiseArtworkToken();
    void raiseLyricsChange(const std::string& songId);
    QCoro::Task<> runWithWriter(std::function<void(PlaylistStore&)> work, std::string failure);

    std::string mDatabasePath;
    const AudioTagWriting& mTagWriter;
    const Trash& mTrash;
    Clock mClock;

    Shared<std::vector<Album>> mAlbums;
    Shared<std::vector<Artist>> mArtists;
    Shared<std::vector<Track>> mTracks;
    Shared<std::vector<Playlist>> mPlaylists;
    Shared<std::vector<Playlist>> mArchivedPlaylists;
    Shared<std::vector<Album>> mRecentAlbums;
    Shared<std::vector<Artist>> mRecentArtists;
    Shared<std::vector<Playlist>> mPlaylistsByRecency;
    Shared<std::unordered_set<std::string>> mFavoriteIds;
    std::vector<WishlistItem> mWishlist;
    bool mShowAudioInfo = false;
    std::optional<std::string> mLoadError;
    bool mHasLoaded = false;
    int64_t mReloadToken = 0;
    int64_t mArtworkToken = 0;
    LyricsChange mLyricsChange;
    std::shared_ptr<DesktopLibraryReader> mReader;
    // Opened with each reader and used only by currentLoudness on the main thread, so that
    // call never waits behind a query holding the shared reader.
    std::unique_ptr<DesktopLibraryReader> mLoudnessReader;

    int64_t mReloadsStarted = 0;
    int64_t mReloadApplied = 0;

    QThreadPool mReadPool;
    // One thread: edits of this computer reach the edit log strictly in call order.
    QThreadPool mEditThread;
};

} // namespace vorrata
