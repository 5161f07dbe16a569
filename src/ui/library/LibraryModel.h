#pragma once

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/WishlistItem.h"
#include "library/Album.h"
#include "library/LibraryEdit.h"
#include "library/AlbumSongs.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/Track.h"
#include "library/TrackLoudness.h"
#include "ui/kit/Background.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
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

/**
 * The observable copy of the library database that every screen reads: the read-only road of
 * the library. Changes reach the database by two other roads, the edit chain
 * (LibraryEditChain: serial edits, playlists, favourites) and the metadata runner
 * (MetadataRunner: a store step, then the pending tag writes into the audio files, then a full
 * reload); both reload this snapshot and show what they change at once through the few
 * setters below.
 *
 * A reload reads the whole library on a pool thread through a new read-only connection and
 * publishes it here property by property: a value equal to the one held is kept and notifies
 * nobody, so a reload that finds nothing changed redraws only what watches reloadToken or the
 * reader. The big lists are immutable and shared, so the worker compares the new lists with
 * the ones published when it started and the GUI thread only swaps pointers; the replaced lists
 * are freed on a pool thread. When reloads overlap, the one started last wins: an older
 * snapshot that finishes later is dropped.
 *
 * Main thread only: every operation starts and ends there and properties change only there.
 * Database work runs on pool threads that receive connections and plain values, never the
 * model; their results come back only while the model still exists.
 */
class LibraryModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one library.")
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)
    Q_PROPERTY(qint64 reloadToken READ reloadToken NOTIFY reloadTokenChanged)
    Q_PROPERTY(qint64 artworkToken READ artworkToken NOTIFY artworkTokenChanged)
    Q_PROPERTY(bool showAudioInfo READ showAudioInfo NOTIFY showAudioInfoChanged)
    Q_PROPERTY(QVariantMap lyricsChange READ lyricsChangeForView NOTIFY lyricsChangeChanged)

public:
    /**
     * A model in the initial state, over the library of `owner`, through readers the owner hands
     * out; it reads only.
     */
    explicit LibraryModel(std::shared_ptr<DatabaseOwner> owner, QObject* parent = nullptr);
    ~LibraryModel() override;

    /** The library's owner, which hands out the model's readers. */
    [[nodiscard]] const std::shared_ptr<DatabaseOwner>& owner() const noexcept { return mOwner; }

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

    /**
     * Called on the pool thread at the start of every snapshot load with the reload's
     * sequence number (1 for the first). Tests hold a reload back with it.
     */
    std::function<void(int64_t)> beforeSnapshotLoad;

    // Reloads and queries.

    /** Reads the whole library and publishes it (or the failure), reloadToken last. */
    QCoro::Task<> reload();
    /**
     * Starts reading the lists on a pool thread and publishes nothing. A reload that follows
     * takes what was read when the file has not changed since (and reads again when it has),
     * so the read can begin while the views are still being made. A failure here is left for
     * that reload to meet and report. The future ends when the read has.
     */
    QFuture<void> readAhead();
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

    /**
     * The song's loudness for normalisation, read synchronously through the model's own small
     * connection (queries never hold it up). Absent without a reader or on failure (logged).
     */
    [[nodiscard]] std::optional<TrackLoudness> currentLoudness(const std::string& songId);

    // What the edit roads change at once, before the reload that follows them shows it.

    /** Flips the song's favourite in favoriteIds; true when it is a favourite now. */
    bool flipFavorite(const std::string& songId);
    void raiseArtworkToken();
    void raiseLyricsChange(const std::string& songId);
    /** Puts the item at the front of the wishlist unless an item of its id is listed. */
    void showWishlistItem(const WishlistItem& item);
    /** Takes the item of this id off the wishlist. */
    void dropWishlistItem(const std::string& itemId);

    /**
     * This computer's edits that wait for the file to take them, oldest first. Every reload
     * from now on shows them over what it read (favourites, which playlists there are, their
     * names and their song counts), so what a person did stays on screen until it is stored;
     * a playlist's page shows its songs with them (unsavedEdits).
     */
    void setUnsavedEdits(std::vector<LibraryEdit> edits);
    /** The edits setUnsavedEdits gave last. */
    [[nodiscard]] const std::vector<LibraryEdit>& unsavedEdits() const noexcept {
        return mUnsavedEdits;
    }

    /** reload for views, which cannot await: starts it and returns at once. */
    Q_INVOKABLE void startReload();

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
    void unsavedEditsChanged();

private:
    template <class T> using Shared = std::shared_ptr<const T>;
    struct Lists;
    struct Snapshot;
    struct Loaded;
    struct ListSource;

    Lists publishedLists() const;
    void publish(int64_t sequence, Loaded loaded);

    std::shared_ptr<DatabaseOwner> mOwner;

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
    std::vector<LibraryEdit> mUnsavedEdits;
    std::shared_ptr<DesktopLibraryReader> mReader;
    // Opened with each reader and used only by currentLoudness on the main thread, so that
    // call never waits behind a query holding the shared reader.
    std::unique_ptr<DesktopLibraryReader> mLoudnessReader;

    // The connection reloads read the lists through, and what it read last.
    std::shared_ptr<ListSource> mListSource;

    int64_t mReloadsStarted = 0;
    int64_t mReloadApplied = 0;

    QThreadPool mReadPool;
};

} // namespace vorrata
