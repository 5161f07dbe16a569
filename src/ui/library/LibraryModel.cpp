#include "ui/library/LibraryModel.h"

#include "base/Log.h"
#include "base/SecureRandom.h"
#include "base/UnicodeText.h"
#include "database/ArtStore.h"
#include "database/EditLogStore.h"
#include "database/LibraryDatabase.h"
#include "database/MetadataStore.h"
#include "database/PlaylistStore.h"
#include "database/RemovalStore.h"
#include "database/TagQueueStore.h"
#include "database/UserLyricsStore.h"
#include "database/LibraryPaths.h"
#include "database/LocalEdits.h"
#include "lib/image/NormalizedImage.h"
#include "media/AudioTagWriting.h"
#include "media/TagWriteQueue.h"
#include "ui/library/Trash.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "LibraryModel";
constexpr int64_t kRecentLimit = 20;
constexpr std::string_view kFavoritesPlaylistId = "auto_favorites";

void logFailure(std::string_view what, const std::exception& error) {
    log(kComponent, std::string(what) + ": " + error.what());
}

bool isAutoPlaylist(const std::string& playlistId) {
    return playlistId.rfind("auto_", 0) == 0;
}

template <class T> std::shared_ptr<const T> emptyShared() {
    static const std::shared_ptr<const T> empty = std::make_shared<const T>();
    return empty;
}

template <class T> std::shared_ptr<const T> share(T value) {
    return std::make_shared<const T>(std::move(value));
}

template <class T>
bool sameList(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || *a == *b;
}

int64_t wholeSeconds(int64_t millis) {
    return millis / 1000; // toward zero, as the lyrics store's check times are kept
}

// Every co_await below awaits a task held in a named variable: GCC 12 destroys temporaries of
// a full expression that contains co_await twice (a lambda's captures, a by-value argument).

// A batch of one change.
template <class Kind> std::vector<LibraryEdit::Change> oneChange(Kind kind) {
    std::vector<LibraryEdit::Change> changes(1);
    changes[0].value = std::move(kind);
    return changes;
}

// What a replaced reader, loudness reader and list leave behind, freed on a pool thread.
using Garbage = std::vector<std::shared_ptr<const void>>;

// Runs a hook's task to its end; the caller does not wait for it and its failure stays here.
QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        logFailure("wishlist removal failed", error);
    }
}

} // namespace

QueryError::QueryError(Kind kind) : std::runtime_error("The library is not open."), mKind(kind) {}

// The lists a reload publishes. Each is immutable once made, so threads may share them.
struct LibraryModel::Lists {
    Shared<std::vector<Album>> albums;
    Shared<std::vector<Artist>> artists;
    Shared<std::vector<Track>> tracks;
    Shared<std::vector<Playlist>> playlists;
    Shared<std::vector<Playlist>> archivedPlaylists;
    Shared<std::vector<Album>> recentAlbums;
    Shared<std::vector<Artist>> recentArtists;
    Shared<std::vector<Playlist>> playlistsByRecency;
    Shared<std::unordered_set<std::string>> favoriteIds;
};

struct LibraryModel::Snapshot {
    std::shared_ptr<DesktopLibraryReader> reader;
    std::unique_ptr<DesktopLibraryReader> loudnessReader;
    Lists lists;
    bool showAudioInfo = false;
};

struct LibraryModel::Loaded {
    /** The lists published when the load began. */
    Lists base;
    /** Per list, in the order of Lists: equal to its base list (compared on the worker). */
    std::array<bool, 9> sameAsBase{};
    std::optional<Snapshot> snapshot;
    std::string error;
};

LibraryModel::LibraryModel(std::string databasePath, const AudioTagWriting& tagWriter,
                           const Trash& trash, Clock clock, QObject* parent)
    : QObject(parent), mDatabasePath(std::move(databasePath)), mTagWriter(tagWriter), mTrash(trash),
      mClock(std::move(clock)), mAlbums(emptyShared<std::vector<Album>>()),
      mArtists(emptyShared<std::vector<Artist>>()), mTracks(emptyShared<std::vector<Track>>()),
      mPlaylists(emptyShared<std::vector<Playlist>>()),
      mArchivedPlaylists(emptyShared<std::vector<Playlist>>()),
      mRecentAlbums(emptyShared<std::vector<Album>>()),
      mRecentArtists(emptyShared<std::vector<Artist>>()),
      mPlaylistsByRecency(emptyShared<std::vector<Playlist>>()),
      mFavoriteIds(emptyShared<std::unordered_set<std::string>>()) {
    mEditThread.setMaxThreadCount(1);
}

LibraryModel::~LibraryModel() {
    // Work still running holds only connections and values; its result is dropped.
    mEditThread.waitForDone();
    mReadPool.waitForDone();
}

QString LibraryModel::loadErrorText() const {
    return mLoadError ? QString::fromStdString(*mLoadError) : QString();
}

QVariantMap LibraryModel::lyricsChangeForView() const {
    return {{QStringLiteral("songId"), QString::fromStdString(mLyricsChange.songId)},
            {QStringLiteral("count"), QVariant::fromValue<qint64>(mLyricsChange.count)}};
}

// ---------------------------------------------------------------------------------------------
// Reloads

LibraryModel::Lists LibraryModel::publishedLists() const {
    return {mAlbums,
            mArtists,
            mTracks,
            mPlaylists,
            mArchivedPlaylists,
            mRecentAlbums,
            mRecentArtists,
            mPlaylistsByRecency,
            mFavoriteIds};
}

namespace {

template <class Lists, class Snapshot, class Loaded>
void loadSnapshot(const std::string& path, Loaded& loaded) {
    Snapshot snapshot;
    snapshot.reader = std::make_shared<DesktopLibraryReader>(path);
    LibraryLists read = snapshot.reader->reload(kRecentLimit);
    snapshot.showAudioInfo = snapshot.reader->setting("show_audio_info") == "true";
    snapshot.loudnessReader = std::make_unique<DesktopLibraryReader>(path);
    std::vector<Playlist> byRecency =
        Playlist::appendingNew(std::move(read.recentPlaylists), read.playlists);
    std::unordered_set<std::string> favorites;
    for (const Track& track : read.songs) {
        if (track.isFavorite) {
            favorites.insert(track.id);
        }
    }
    Lists& lists = snapshot.lists;
    lists.albums = share(std::move(read.albums));
    lists.artists = share(std::move(read.artists));
    lists.tracks = share(std::move(read.songs));
    lists.playlists = share(std::move(read.playlists));
    lists.archivedPlaylists = share(std::move(read.archivedPlaylists));
    lists.recentAlbums = share(std::move(read.recentAlbums));
    lists.recentArtists = share(std::move(read.recentArtists));
    lists.playlistsByRecency = share(std::move(byRecency));
    lists.favoriteIds = share(std::move(favorites));
    const Lists& base = loaded.base;
    loaded.sameAsBase = {sameList(base.albums, lists.albums),
                         sameList(base.artists, lists.artists),
                         sameList(base.tracks, lists.tracks),
                         sameList(base.playlists, lists.playlists),
                         sameList(base.archivedPlaylists, lists.archivedPlaylists),
                         sameList(base.recentAlbums, lists.recentAlbums),
                         sameList(base.recentArtists, lists.recentArtists),
                         sameList(base.playlistsByRecency, lists.playlistsByRecency),
                         sameList(base.favoriteIds, lists.favoriteIds)};
    loaded.snapshot = std::move(snapshot);
}

} // namespace

QCoro::Task<> LibraryModel::reload() {
    const int64_t sequence = ++mReloadsStarted;
    QPointer<LibraryModel> self(this);
    Loaded start;
    start.base = publishedLists();
    auto pending1 = Background::run(&mReadPool,
                                    [path = mDatabasePath, gate = beforeSnapshotLoad, sequence,
                                     loaded = std::move(start)]() mutable -> Loaded {
                                        if (gate) {
                                            gate(sequence);
                                        }
                                        try {
                                            loadSnapshot<Lists, Snapshot>(path, loaded);
                                        } catch (const std::exception& error) {
                                            loaded.snapshot.reset();
                                            loaded.error = error.what();
                                        }
                                        return std::move(loaded);
                                    });
    Loaded loaded = co_await std::move(pending1);
    if (!self) {
        co_return;
    }
    publish(sequence, std::move(loaded));
}

void LibraryModel::publish(int64_t sequence, Loaded loaded) {
    if (sequence <= mReloadApplied) {
        // A reload started later has published already; this older one must not overwrite
        // it, and raises nothing. Its caller's await still ends.
        Background::release(std::move(loaded));
        return;
    }
    mReloadApplied = sequence;

    const bool trustWorker = loaded.snapshot.has_value();
    Garbage garbage;
    std::vector<void (LibraryModel::*)()> changed;
    // The worker compared each list with the one published when the load began. When the
    // list here is still that one, its answer holds; otherwise (a newer reload published
    // meanwhile, or a favourite was flipped) compare now.
    auto assign = [&](auto& current, auto next, const auto& base, bool sameAsBase,
                      void (LibraryModel::*signal)()) {
        const bool same = trustWorker && current == base ? sameAsBase : sameList(current, next);
        if (same) {
            garbage.push_back(std::move(next));
            return;
        }
        garbage.push_back(std::exchange(current, std::move(next)));
        changed.push_back(signal);
    };

    Lists next;
    bool showAudioInfo = false;
    std::optional<std::string> loadError;
    std::array<bool, 9> same{};
    const Lists& base = loaded.base;
    if (loaded.snapshot) {
        Snapshot& snapshot = *loaded.snapshot;
        garbage.push_back(std::exchange(mReader, std::move(snapshot.reader)));
        garbage.push_back(std::shared_ptr<const DesktopLibraryReader>(
            std::exchange(mLoudnessReader, std::move(snapshot.loudnessReader))));
        next = std::move(snapshot.lists);
        showAudioInfo = snapshot.showAudioInfo;
        same = loaded.sameAsBase;
    } else {
        garbage.push_back(std::exchange(mReader, nullptr));
        garbage.push_back(
            std::shared_ptr<const DesktopLibraryReader>(std::exchange(mLoudnessReader, nullptr)));
        next = {emptyShared<std::vector<Album>>(),
                emptyShared<std::vector<Artist>>(),
                emptyShared<std::vector<Track>>(),
                emptyShared<std::vector<Playlist>>(),
                emptyShared<std::vector<Playlist>>(),
                emptyShared<std::vector<Album>>(),
                emptyShared<std::vector<Artist>>(),
                emptyShared<std::vector<Playlist>>(),
                emptyShared<std::unordered_set<std::string>>()};
        loadError = "Could not open the library at " + mDatabasePath + "\n" + loaded.error;
    }
    changed.push_back(&LibraryModel::readerChanged);
    assign(mAlbums, std::move(next.albums), base.albums, same[0], &LibraryModel::albumsChanged);
    assign(mArtists, std::move(next.artists), base.artists, same[1], &LibraryModel::artistsChanged);
    assign(mTracks, std::move(next.tracks), base.tracks, same[2], &LibraryModel::tracksChanged);
    assign(mPlaylists, std::move(next.playlists), base.playlists, same[3],
           &LibraryModel::playlistsChanged);
    assign(mArchivedPlaylists, std::move(next.archivedPlaylists), base.archivedPlaylists, same[4],
           &LibraryModel::archivedPlaylistsChanged);
    assign(mRecentAlbums, std::move(next.recentAlbums), base.recentAlbums, same[5],
           &LibraryModel::recentAlbumsChanged);
    assign(mRecentArtists, std::move(next.recentArtists), base.recentArtists, same[6],
           &LibraryModel::recentArtistsChanged);
    assign(mPlaylistsByRecency, std::move(next.playlistsByRecency), base.playlistsByRecency,
           same[7], &LibraryModel::playlistsByRecencyChanged);
    if (mShowAudioInfo != showAudioInfo) {
        mShowAudioInfo = showAudioInfo;
        changed.push_back(&LibraryModel::showAudioInfoChanged);
    }
    assign(mFavoriteIds, std::move(next.favoriteIds), base.favoriteIds, same[8],
           &LibraryModel::favoriteIdsChanged);
    if (mLoadError != loadError) {
        mLoadError = std::move(loadError);
        changed.push_back(&LibraryModel::loadErrorChanged);
    }
    if (!mHasLoaded) {
        mHasLoaded = true;
        changed.push_back(&LibraryModel::hasLoadedChanged);
    }
    ++mReloadToken;
    changed.push_back(&LibraryModel::reloadTokenChanged);
    Background::release(std::move(garbage));
    Background::release(std::move(loaded));

    // Every property is assigned before anyone hears of it, so a view woken by one change
    // reads the other lists of this same reload.
    QPointer<LibraryModel> self(this);
    for (auto signal : changed) {
        if (!self) {
            return;
        }
        (this->*signal)();
    }
}

QCoro::Task<> LibraryModel::reloadRecents() {
    if (!mReader) {
        co_return;
    }
    struct Recency {
        std::vector<Album> albums;
        std::vector<Artist> artists;
        std::vector<Playlist> playlists;
    };
    QPointer<LibraryModel> self(this);
    auto pending2 = Background::run(
        &mReadPool, [reader = mReader, playlists = mPlaylists]() -> std::optional<Recency> {
            try {
                Recency recency;
                recency.albums = reader->recentAlbums(kRecentLimit);
                recency.artists = reader->recentArtists(kRecentLimit);
                const auto limit = std::max<int64_t>(1, static_cast<int64_t>(playlists->size()));
                recency.playlists =
                    Playlist::appendingNew(reader->recentPlaylists(limit), *playlists);
                return recency;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    auto recency = co_await std::move(pending2);
    if (!self || !recency) {
        co_return;
    }
    auto assign = [this](auto& current, auto next, void (LibraryModel::*signal)()) {
        if (*current == next) {
            return;
        }
        current = share(std::move(next));
        (this->*signal)();
    };
    assign(mRecentAlbums, std::move(recency->albums), &LibraryModel::recentAlbumsChanged);
    if (!self) {
        co_return;
    }
    assign(mRecentArtists, std::move(recency->artists), &LibraryModel::recentArtistsChanged);
    if (!self) {
        co_return;
    }
    assign(mPlaylistsByRecency, std::move(recency->playlists),
           &LibraryModel::playlistsByRecencyChanged);
}

QCoro::Task<> LibraryModel::reloadWishlist() {
    if (!mReader) {
        co_return;
    }
    QPointer<LibraryModel> self(this);
    auto pending3 = Background::run(&mReadPool, [reader = mReader] {
        try {
            return reader->wishlist();
        } catch (const std::exception&) {
            return std::vector<WishlistItem>();
        }
    });
    auto wishlist = co_await std::move(pending3);
    if (!self || wishlist == mWishlist) {
        co_return;
    }
    mWishlist = std::move(wishlist);
    emit wishlistChanged();
}

// ---------------------------------------------------------------------------------------------
// Query bodies

std::vector<Track> LibraryModel::albumSongs(DesktopLibraryReader& reader,
                                            const std::string& albumId) {
    return reader.albumSongs(albumId);
}

std::vector<Album> LibraryModel::artistAlbums(DesktopLibraryReader& reader,
                                              const std::string& artistId) {
    return reader.artistAlbums(artistId);
}

std::vector<Track> LibraryModel::playlistSongs(DesktopLibraryReader& reader,
                                               const std::string& playlistId) {
    return reader.playlistSongs(playlistId);
}

std::vector<AlbumSongs> LibraryModel::artistSongs(DesktopLibraryReader& reader,
                                                  const std::string& artistId) {
    struct Keyed {
        Album album;
        std::string lowerName;
    };
    std::vector<Keyed> albums;
    for (Album& album : reader.artistAlbums(artistId)) {
        std::string lowerName = toLowerCase(album.name);
        albums.push_back({std::move(album), std::move(lowerName)});
    }
    // Oldest first, undated after every year; names compared as plain bytes, not by locale.
    std::stable_sort(albums.begin(), albums.end(), [](const Keyed& a, const Keyed& b) {
        if (a.album.year.has_value() != b.album.year.has_value()) {
            return a.album.year.has_value();
        }
        if (a.album.year != b.album.year) {
            return *a.album.year < *b.album.year;
        }
        return a.lowerName < b.lowerName;
    });
    std::vector<AlbumSongs> groups;
    groups.reserve(albums.size());
    for (Keyed& keyed : albums) {
        std::vector<Track> tracks = reader.albumSongs(keyed.album.id);
        groups.push_back({std::move(keyed.album), std::move(tracks)});
    }
    return groups;
}

QCoro::Task<std::vector<Track>> LibraryModel::playlistSongs(std::string playlistId) {
    auto pending4 = query([playlistId = std::move(playlistId)](DesktopLibraryReader& reader) {
        return playlistSongs(reader, playlistId);
    });
    co_return co_await std::move(pending4);
}

// ---------------------------------------------------------------------------------------------
// Edit chain, favourites and playlists

QCoro::Task<> LibraryModel::applyEdits(std::vector<LibraryEdit::Change> changes) {
    std::vector<LibraryEdit> edits = stampLocalEdits(std::move(changes), mClock());
    QPointer<LibraryModel> self(this);
    auto pending5 = Background::run(
        &mEditThread, [path = mDatabasePath, clock = mClock, edits = std::move(edits)] {
            try {
                LibraryDatabase database(path);
                // The store logs an edit that fails and leaves it and the
                // rest unwritten.
                (void)EditLogStore(database).applyEdits(edits, clock());
            } catch (const std::exception& error) {
                logFailure("applying edits failed", error);
            }
        });
    co_await std::move(pending5);
    if (self && onEditsApplied) {
        onEditsApplied();
    }
}

QCoro::Task<> LibraryModel::setFavorite(std::string songId) {
    auto favorites = *mFavoriteIds;
    const bool wasFavorite = favorites.erase(songId) > 0;
    if (!wasFavorite) {
        favorites.insert(songId);
    }
    mFavoriteIds = share(std::move(favorites));
    emit favoriteIdsChanged();
    QPointer<LibraryModel> self(this);
    auto pending6 = applyEdits(oneChange(LibraryEdit::Favorite{songId, !wasFavorite}));
    co_await std::move(pending6);
    if (self) {
        auto pending7 = reload();
        co_await std::move(pending7);
    }
}

QCoro::Task<> LibraryModel::addAlbumToPlaylist(std::string albumId, std::string playlistId) {
    QPointer<LibraryModel> self(this);
    std::vector<Track> songs;
    try {
        auto pending8 =
            query([albumId](DesktopLibraryReader& reader) { return albumSongs(reader, albumId); });
        songs = co_await std::move(pending8);
    } catch (const std::exception& error) {
        logFailure("reading album for playlist add failed", error);
        co_return;
    }
    if (!self || songs.empty()) {
        co_return;
    }
    std::vector<LibraryEdit::Change> changes;
    for (const Track& song : songs) {
        changes.push_back({LibraryEdit::AddToPlaylist{playlistId, song.id}});
    }
    auto pending9 = applyEdits(std::move(changes));
    co_await std::move(pending9);
    if (self) {
        auto pending10 = reload();
        co_await std::move(pending10);
    }
}

QCoro::Task<> LibraryModel::runWithWriter(std::function<void(PlaylistStore&)> work,
                                          std::string failure) {
    auto pending11 = Background::run(
        &mReadPool, [path = mDatabasePath, work = std::move(work), failure = std::move(failure)] {
            try {
                LibraryDatabase database(path);
                PlaylistStore playlists(database);
                work(playlists);
            } catch (const std::exception& error) {
                logFailure(failure, error);
            }
        });
    co_await std::move(pending11);
}

QCoro::Task<> LibraryModel::removeFromPlaylist(std::string songId, std::string playlistId) {
    QPointer<LibraryModel> self(this);
    if (playlistId == kFavoritesPlaylistId) {
        auto pending12 = applyEdits(oneChange(LibraryEdit::Favorite{songId, false}));
        co_await std::move(pending12);
    } else if (isAutoPlaylist(playlistId)) {
        // The writer excludes the song, refills the playlist and logs its new content as one
        // edit of its own, which onEditsApplied lets the relay pass on.
        auto pending13 = runWithWriter(
            [songId, playlistId](PlaylistStore& playlists) {
                playlists.removeFromPlaylist(songId, playlistId);
            },
            "removing from playlist failed");
        co_await std::move(pending13);
        if (self && onEditsApplied) {
            onEditsApplied();
        }
    } else {
        auto pending14 = applyEdits(oneChange(LibraryEdit::RemoveFromPlaylist{playlistId, songId}));
        co_await std::move(pending14);
    }
    if (self) {
        auto pending15 = reload();
        co_await std::move(pending15);
    }
}

QCoro::Task<> LibraryModel::deletePlaylist(std::string playlistId) {
    QPointer<LibraryModel> self(this);
    if (isAutoPlaylist(playlistId)) {
        auto pending16 = runWithWriter(
            [playlistId](PlaylistStore& playlists) { playlists.deletePlaylist(playlistId); },
            "deleting playlist failed");
        co_await std::move(pending16);
    } else {
        // A user's playlist is archived, so the archived-playlists screen can bring it back.
        auto pending17 = applyEdits(oneChange(LibraryEdit::ArchivePlaylist{playlistId}));
        co_await std::move(pending17);
    }
    if (self) {
        auto pending18 = reload();
        co_await std::move(pending18);
    }
}

QCoro::Task<std::optional<std::string>> LibraryModel::createPlaylist(std::string name) {
    const std::string id = randomUuid(UuidCase::Lower);
    QPointer<LibraryModel> self(this);
    auto pending19 = applyEdits(oneChange(LibraryEdit::CreatePlaylist{id, std::move(name)}));
    co_await std::move(pending19);
    if (!self) {
        co_return std::nullopt;
    }
    auto pending20 = reload();
    co_await std::move(pending20);
    if (!self) {
        co_return std::nullopt;
    }
    const auto& lists = playlists();
    if (std::any_of(lists.begin(), lists.end(), [&](const Playlist& p) { return p.id == id; })) {
        co_return id;
    }
    co_return std::nullopt;
}

QCoro::Task<> LibraryModel::reorderPlaylist(std::string playlistId,
                                            std::vector<std::string> songIds) {
    auto pending21 = applyEdits(
        oneChange(LibraryEdit::ReorderPlaylist{std::move(playlistId), std::move(songIds)}));
    co_await std::move(pending21);
}

QCoro::Task<> LibraryModel::savePlaylistDetails(PlaylistDetails details) {
    QPointer<LibraryModel> self(this);
    const std::string name(trimWhiteSpace(details.name));
    if (!name.empty()) {
        const auto& lists = playlists();
        const auto known = std::find_if(lists.begin(), lists.end(),
                                        [&](const Playlist& p) { return p.id == details.id; });
        if (known == lists.end() || known->name != name) {
            auto pending22 = applyEdits(oneChange(LibraryEdit::RenamePlaylist{details.id, name}));
            co_await std::move(pending22);
            if (!self) {
                co_return;
            }
        }
    }
    std::optional<std::string> description;
    if (!details.description.empty()) {
        description = details.description;
    }
    auto pending23 = runWithWriter(
        [details = std::move(details), description](PlaylistStore& playlists) {
            const std::string& id = details.id;
            playlists.setPlaylistCoverBackground(id, details.coverBackground);
            playlists.setPlaylistCoverFont(id, details.coverFont);
            playlists.setPlaylistCoverFontColor(id, details.coverFontColor);
            playlists.setPlaylistCoverShadow(id, details.coverShadow);
            playlists.setPlaylistDescription(id, description);
            playlists.setPlaylistTags(id, details.tags);
            playlists.setPlaylistTitleStyle(id, details.titleStyle);
        },
        "saving playlist details failed");
    co_await std::move(pending23);
    if (self) {
        auto pending24 = reload();
        co_await std::move(pending24);
    }
}

QCoro::Task<std::optional<AlbumMetadataEdit>> LibraryModel::albumEditFields(std::string albumId) {
    try {
        auto pending25 =
            query([albumId](DesktopLibraryReader& reader) { return reader.albumInfo(albumId); });
        co_return co_await std::move(pending25);
    } catch (const std::exception& error) {
        logFailure("reading album edit fields failed", error);
    }
    co_return std::nullopt;
}

void LibraryModel::albumEditStep(MetadataStores& stores, const std::optional<std::string>& cover,
                                 const std::string& albumId, const AlbumMetadataEdit& edit) {
    if (!cover) {
        stores.metadata.applyAlbumMetadataEdit(albumId, edit);
        return;
    }
    // The album's id follows its name and artist; a song noted before the edit leads to the
    // id the album has afterwards.
    const std::optional<std::string> song = stores.art.anySongOfAlbum(albumId);
    stores.metadata.applyAlbumMetadataEdit(albumId, edit);
    if (!song) {
        return;
    }
    if (const auto newAlbumId = stores.art.albumIdOfSong(*song)) {
        stores.art.setAlbumArt(*newAlbumId, *cover, LibraryPaths::artDirectory());
    }
}

QCoro::Task<> LibraryModel::saveAlbumEdit(std::string albumId, AlbumMetadataEdit edit,
                                          std::optional<std::string> cover) {
    const bool hasCover = cover.has_value();
    QPointer<LibraryModel> self(this);
    auto pending26 = writeAndReload([albumId = std::move(albumId), edit = std::move(edit),
                                     cover = std::move(cover)](MetadataStores& stores) {
        albumEditStep(stores, cover, albumId, edit);
    });
    co_await std::move(pending26);
    if (self && hasCover) {
        raiseArtworkToken();
    }
}

QCoro::Task<> LibraryModel::chooseLyrics(std::string songId, LRCLIBRecord record) {
    const int64_t checkedAt = wholeSeconds(mClock());
    QPointer<LibraryModel> self(this);
    auto pending27 =
        writeAndReload([songId, record = std::move(record), checkedAt](MetadataStores& stores) {
            stores.lyrics.chooseLyrics(songId, record, checkedAt);
        });
    co_await std::move(pending27);
    if (self) {
        raiseLyricsChange(songId);
    }
}

QCoro::Task<WishlistAddOutcome> LibraryModel::addToWishlist(SongSearchResult result) {
    if (!onAddWishlist) {
        co_return WishlistAddOutcome{WishlistAddOutcome::Kind::Failed, std::nullopt};
    }
    QPointer<LibraryModel> self(this);
    auto pending28 = onAddWishlist(std::move(result));
    WishlistAddOutcome outcome = co_await std::move(pending28);
    if (self && outcome.kind == WishlistAddOutcome::Kind::Added && outcome.item &&
        std::none_of(mWishlist.begin(), mWishlist.end(),
                     [&](const WishlistItem& item) { return item.id == outcome.item->id; })) {
        mWishlist.insert(mWishlist.begin(), *outcome.item);
        emit wishlistChanged();
    }
    co_return outcome;
}

void LibraryModel::removeFromWishlist(const std::string& itemId) {
    const auto removed =
        std::erase_if(mWishlist, [&](const WishlistItem& item) { return item.id == itemId; });
    if (removed > 0) {
        emit wishlistChanged();
    }
    if (onRemoveWishlist) {
        // The local removal stands whatever the account service answers.
        runDetached(onRemoveWishlist(itemId));
    }
}

std::optional<TrackLoudness> LibraryModel::currentLoudness(const std::string& songId) {
    if (!mReader || !mLoudnessReader) {
        return std::nullopt;
    }
    try {
        return mLoudnessReader->albumLoudness(songId);
    } catch (const std::exception& error) {
        logFailure("reading current loudness failed", error);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------
// Metadata runner, lyrics and removal

QCoro::Task<std::optional<std::string>> LibraryModel::writeAndReload(WriterStep step) {
    QPointer<LibraryModel> self(this);
    auto pending29 =
        Background::run(&mReadPool,
                        [path = mDatabasePath, step = std::move(step),
                         tagWriter = &mTagWriter]() -> std::optional<std::string> {
                            std::optional<LibraryDatabase> database;
                            try {
                                database.emplace(path);
                                MetadataStore metadata(*database);
                                ArtStore art(*database);
                                UserLyricsStore lyrics(*database);
                                MetadataStores stores{metadata, art, lyrics};
                                step(stores);
                            } catch (const std::exception& error) {
                                logFailure("metadata edit failed", error);
                                return std::string(error.what());
                            }
                            // The edit is stored; files that could not take it stay flagged for a
                            // later run.
                            try {
                                // One tag-write run at a time for the whole library: a runner that
                                // finds one going on hands its songs to it and goes on to reload.
                                TagQueueStore tags(*database);
                                TagWriteQueue::shared().writePendingTags(tags, *tagWriter);
                            } catch (const std::exception& error) {
                                logFailure("metadata edit failed", error);
                            }
                            return std::nullopt;
                        });
    std::optional<std::string> failure = co_await std::move(pending29);
    if (self) {
        auto pending30 = reload();
        co_await std::move(pending30);
    }
    co_return failure;
}

QCoro::Task<std::optional<MetadataEdit>> LibraryModel::editFields(std::string songId) {
    try {
        auto pending31 =
            query([songId](DesktopLibraryReader& reader) { return reader.songTags(songId); });
        co_return co_await std::move(pending31);
    } catch (const std::exception& error) {
        logFailure("reading edit fields failed", error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>>
LibraryModel::saveTrackEdit(std::string songId, MetadataEdit edit,
                            std::optional<std::string> cover) {
    const bool hasCover = cover.has_value();
    QPointer<LibraryModel> self(this);
    auto pending32 = writeAndReload([songId = std::move(songId), edit = std::move(edit),
                                     cover = std::move(cover)](MetadataStores& stores) {
        stores.metadata.applyMetadataEdit(songId, edit);
        if (!cover) {
            return;
        }
        // Read after the edit: a new album name or artist moves the song to another album.
        if (const auto albumId = stores.art.albumIdOfSong(songId)) {
            stores.art.setAlbumArt(*albumId, *cover, LibraryPaths::artDirectory());
        }
    });
    std::optional<std::string> failure = co_await std::move(pending32);
    if (self && hasCover) {
        raiseArtworkToken();
    }
    co_return failure;
}

void LibraryModel::applyBulkChanges(MetadataStore& metadata, const std::vector<std::string>& ids,
                                    const BulkMetadataChanges& changes) {
    metadata.applyBulkChanges(ids, changes);
}

void LibraryModel::saveArtistImage(ArtStore& art, const std::string& artistId,
                                   const std::string& bytes) {
    (void)art.setArtistImage(artistId, bytes, LibraryPaths::artistImagesDirectory());
}

QCoro::Task<> LibraryModel::applyBulkChanges(std::vector<std::string> ids,
                                             BulkMetadataChanges changes) {
    auto pending33 = writeAndReload(
        [ids = std::move(ids), changes = std::move(changes)](MetadataStores& stores) {
            applyBulkChanges(stores.metadata, ids, changes);
        });
    co_await std::move(pending33);
}

QCoro::Task<> LibraryModel::setArtistImage(std::string artistId, std::string bytes) {
    auto pending34 = writeAndReload(
        [artistId = std::move(artistId), bytes = std::move(bytes)](MetadataStores& stores) {
            saveArtistImage(stores.art, artistId, bytes);
        });
    co_await std::move(pending34);
}

QCoro::Task<> LibraryModel::findAlbumArt(std::string albumId, std::string artistName,
                                         std::string albumName) {
    if (!albumArtFetch) {
        co_return;
    }
    QPointer<LibraryModel> self(this);
    auto pending35 = albumArtFetch(std::move(artistName), std::move(albumName));
    const std::optional<std::string> found = co_await std::move(pending35);
    if (!self || !found) {
        co_return;
    }
    // Decoding a downloaded picture can take a while; it runs beside the GUI thread.
    auto pending36 = Background::run(
        &mReadPool, [found = std::move(*found)] { return normalizedImageData(found); });
    std::optional<std::string> cover = co_await std::move(pending36);
    if (!self || !cover) {
        co_return;
    }
    auto pending37 = writeAndReload(
        [albumId = std::move(albumId), cover = std::move(*cover)](MetadataStores& stores) {
            stores.art.setAlbumArt(albumId, cover, LibraryPaths::artDirectory());
        });
    co_await std::move(pending37);
    if (self) {
        raiseArtworkToken();
    }
}

QCoro::Task<> LibraryModel::saveLyricsToFile(std::string songId) {
    QPointer<LibraryModel> self(this);
    auto pending38 = writeAndReload(
        [songId](MetadataStores& stores) { (void)stores.lyrics.saveLyricsToFile(songId); });
    co_await std::move(pending38);
    if (self) {
        raiseLyricsChange(songId);
    }
}

QCoro::Task<> LibraryModel::removeLyrics(std::string songId) {
    const int64_t checkedAt = wholeSeconds(mClock());
    QPointer<LibraryModel> self(this);
    auto pending39 = writeAndReload([songId, checkedAt](MetadataStores& stores) {
        stores.lyrics.removeLyrics(songId, checkedAt);
    });
    co_await std::move(pending39);
    if (self) {
        raiseLyricsChange(songId);
    }
}

QCoro::Task<std::optional<StoredLyrics>> LibraryModel::storedLyrics(std::string songId) {
    auto pending40 = Background::run(
        &mReadPool, [path = mDatabasePath, songId]() -> std::optional<StoredLyrics> {
            try {
                DesktopLibraryReader reader(path);
                return reader.storedLyrics(songId);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    co_return co_await std::move(pending40);
}

QCoro::Task<bool> LibraryModel::canSaveLyricsToFile(std::string songId) {
    auto pending41 = Background::run(&mReadPool, [path = mDatabasePath, songId] {
        try {
            LibraryDatabase database(path);
            return UserLyricsStore(database).canSaveLyricsToFile(songId);
        } catch (const std::exception&) {
            return false;
        }
    });
    co_return co_await std::move(pending41);
}

QCoro::Task<> LibraryModel::removeFromLibrary(RemovalStep step) {
    QPointer<LibraryModel> self(this);
    auto pending42 = Background::run(&mReadPool, [path = mDatabasePath, step = std::move(step),
                                                  trash = &mTrash, clock = mClock] {
        std::unique_ptr<LibraryDatabase> database;
        std::optional<RemovalStore> removals;
        std::vector<std::string> paths;
        try {
            database = std::make_unique<LibraryDatabase>(path);
            removals.emplace(*database);
            paths = step(*removals);
        } catch (const std::exception& error) {
            logFailure("remove from library failed", error);
            return;
        }
        std::vector<std::string> refused;
        for (const std::string& file : paths) {
            try {
                trash->moveToTrash(file);
            } catch (const std::exception& error) {
                logFailure("trash failed for " + file, error);
                refused.push_back(file);
            }
        }
        // The songs are gone from the library but these files stay where they were; recorded
        // like a removal without the Trash, the next scan leaves them out instead of bringing
        // the songs back.
        try {
            removals->recordRemovedFiles(refused, clock());
        } catch (const std::exception& error) {
            logFailure("recording files the Trash refused failed", error);
        }
    });
    co_await std::move(pending42);
    if (self) {
        auto pending43 = reload();
        co_await std::move(pending43);
    }
}

std::vector<std::string> LibraryModel::removeSongStep(RemovalStore& removals,
                                                      const std::string& songId, bool moveToTrash) {
    return removals.removeSongs({songId}, moveToTrash);
}

std::vector<std::string> LibraryModel::removeAlbumStep(RemovalStore& removals,
                                                       const std::string& albumId,
                                                       bool moveToTrash) {
    return removals.removeAlbum(albumId, moveToTrash);
}

std::vector<std::string> LibraryModel::removeArtistStep(RemovalStore& removals,
                                                        const std::string& artistId,
                                                        bool moveToTrash) {
    return removals.removeArtist(artistId, moveToTrash);
}

void LibraryModel::raiseArtworkToken() {
    ++mArtworkToken;
    emit artworkTokenChanged();
}

void LibraryModel::raiseLyricsChange(const std::string& songId) {
    mLyricsChange = {songId, mLyricsChange.count + 1};
    emit lyricsChangeChanged();
}

// ---------------------------------------------------------------------------------------------
// Forms for views

void LibraryModel::startReload() {
    reload();
}

void LibraryModel::startSetFavorite(const QString& songId) {
    setFavorite(songId.toStdString());
}

void LibraryModel::startRemoveFromPlaylist(const QString& songId, const QString& playlistId) {
    removeFromPlaylist(songId.toStdString(), playlistId.toStdString());
}

void LibraryModel::startDeletePlaylist(const QString& playlistId) {
    deletePlaylist(playlistId.toStdString());
}

void LibraryModel::startAddAlbumToPlaylist(const QString& albumId, const QString& playlistId) {
    addAlbumToPlaylist(albumId.toStdString(), playlistId.toStdString());
}

void LibraryModel::startRemoveFromWishlist(const QString& itemId) {
    removeFromWishlist(itemId.toStdString());
}

void LibraryModel::startFindAlbumArt(const QString& albumId, const QString& artistName,
                                     const QString& albumName) {
    findAlbumArt(albumId.toStdString(), artistName.toStdString(), albumName.toStdString());
}

void LibraryModel::startSaveLyricsToFile(const QString& songId) {
    saveLyricsToFile(songId.toStdString());
}

void LibraryModel::startRemoveLyrics(const QString& songId) {
    removeLyrics(songId.toStdString());
}

void LibraryModel::startRemoveFromLibrary(const QString& kind, const QString& id,
                                          bool moveToTrash) {
    const std::string target = id.toStdString();
    RemovalStep step;
    if (kind == QLatin1String("song")) {
        step = [=](RemovalStore& w) { return removeSongStep(w, target, moveToTrash); };
    } else if (kind == QLatin1String("album")) {
        step = [=](RemovalStore& w) { return removeAlbumStep(w, target, moveToTrash); };
    } else if (kind == QLatin1String("artist")) {
        step = [=](RemovalStore& w) { return removeArtistStep(w, target, moveToTrash); };
    } else {
        return;
    }
    removeFromLibrary(std::move(step));
}

} // namespace vorrata
