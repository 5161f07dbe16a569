#include "ui/library/LibraryModel.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "database/FavoriteSteps.h"
#include "database/LibrarySchema.h"

#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "LibraryModel";
constexpr int64_t kRecentLimit = 20;

void logFailure(std::string_view what, const std::exception& error) {
    log(kComponent, std::string(what) + ": " + error.what());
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

// A replaced song list's memory, kept for the next reload to read the songs into: the songs'
// texts mostly fit where the last ones were, so a reload allocates and faults in little.
struct SpareTracks {
    std::mutex mutex;
    std::vector<Track> tracks; // guarded by mutex

    std::vector<Track> take() {
        std::lock_guard lock(mutex);
        return std::exchange(tracks, {});
    }
};

// `tracks` shared; once nobody holds the list, its memory goes to `spare` unless that holds some
// already, in which case it is freed on a pool thread. Either way letting go of the last
// holder costs next to nothing, so the GUI thread may do it.
std::shared_ptr<const std::vector<Track>> shareRecycled(std::vector<Track> tracks,
                                                        const std::shared_ptr<SpareTracks>& spare) {
    auto* list = new std::vector<Track>(std::move(tracks));
    return std::shared_ptr<const std::vector<Track>>(
        list, [home = std::weak_ptr(spare)](const std::vector<Track>* done) {
            // Made above as a mutable vector, so it may be emptied now that it is unshared.
            std::unique_ptr<std::vector<Track>> owned(const_cast<std::vector<Track>*>(done));
            if (auto keeper = home.lock()) {
                std::lock_guard lock(keeper->mutex);
                if (keeper->tracks.capacity() == 0) {
                    keeper->tracks = std::move(*owned);
                    return;
                }
            }
            Background::release(std::move(owned));
        });
}

// Every co_await below awaits a task held in a named variable: GCC 12 destroys temporaries of
// a full expression that contains co_await twice (a lambda's captures, a by-value argument).

// What a replaced reader, loudness reader and list leave behind, freed on a pool thread.
using Garbage = std::vector<std::shared_ptr<const void>>;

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
    /** What the list source held before this load, freed off the worker with the rest. */
    Lists displaced;
    /** This computer's edits waiting for the file as the load began. */
    std::vector<LibraryEdit> unsaved;
};

// The connection every reload reads the lists through, kept from one reload to the next with
// the lists it read last. A reload that finds the same file with nothing committed to it since
// hands those very lists back: nothing is read, built or compared, and nobody is told. One
// reload reads at a time.
struct LibraryModel::ListSource {
    std::mutex mutex;
    // The rest is guarded by mutex.
    std::unique_ptr<DesktopLibraryReader> reader;
    // A second connection to the same file, which reads half of the songs beside `reader`.
    std::unique_ptr<DesktopLibraryReader> helper;
    // The file `reader` opened, as its device and inode: a file put in the path's place later is
    // a new library.
    std::optional<std::pair<dev_t, ino_t>> file;
    // The connection's data version when `lists` were read; absent when unknown.
    std::optional<int64_t> version;
    Lists lists;
    bool showAudioInfo = false;
    const std::shared_ptr<SpareTracks> spare = std::make_shared<SpareTracks>();

    void forget(Lists& displaced) {
        reader.reset();
        helper.reset();
        file.reset();
        version.reset();
        displaced = std::exchange(lists, Lists{});
    }
};

LibraryModel::LibraryModel(std::shared_ptr<DatabaseOwner> owner, QObject* parent)
    : QObject(parent), mOwner(std::move(owner)), mAlbums(emptyShared<std::vector<Album>>()),
      mArtists(emptyShared<std::vector<Artist>>()), mTracks(emptyShared<std::vector<Track>>()),
      mPlaylists(emptyShared<std::vector<Playlist>>()),
      mArchivedPlaylists(emptyShared<std::vector<Playlist>>()),
      mRecentAlbums(emptyShared<std::vector<Album>>()),
      mRecentArtists(emptyShared<std::vector<Artist>>()),
      mPlaylistsByRecency(emptyShared<std::vector<Playlist>>()),
      mFavoriteIds(emptyShared<std::unordered_set<std::string>>()),
      mListSource(std::make_shared<ListSource>()) {}

LibraryModel::~LibraryModel() {
    // Work still running holds only connections and values; its result is dropped.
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

std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::pair(info.st_dev, info.st_ino);
}

// Reads every list through `reader` into `lists`, with the audio-info flag.
template <class Lists>
void readLists(DesktopLibraryReader& reader, std::optional<ReloadHelper> helper,
               const std::shared_ptr<SpareTracks>& spare, Lists& lists, bool& showAudioInfo) {
    LibraryLists read = reader.reload(kRecentLimit, spare->take(), helper);
    showAudioInfo = reader.setting("show_audio_info") == "true";
    std::vector<Playlist> byRecency =
        Playlist::appendingNew(std::move(read.recentPlaylists), read.playlists);
    std::unordered_set<std::string> favorites;
    for (const Track& track : read.songs) {
        if (track.isFavorite) {
            favorites.insert(track.id);
        }
    }
    lists.albums = share(std::move(read.albums));
    lists.artists = share(std::move(read.artists));
    lists.tracks = shareRecycled(std::move(read.songs), spare);
    lists.playlists = share(std::move(read.playlists));
    lists.archivedPlaylists = share(std::move(read.archivedPlaylists));
    lists.recentAlbums = share(std::move(read.recentAlbums));
    lists.recentArtists = share(std::move(read.recentArtists));
    lists.playlistsByRecency = share(std::move(byRecency));
    lists.favoriteIds = share(std::move(favorites));
}

// Brings `source` up to date with the library of `owner`: its lists are then the library's now.
template <class Lists, class Source>
void refresh(DatabaseOwner& owner, Source& source, Lists& displaced) {
    const std::string path = owner.file().string();
    const auto file = fileIdentity(path);
    // A reader of the file as it stood (a full disk) sees no commit since, and one of an older
    // layout took what the file held then: each reload opens one for the library as it is now,
    // which reads as usual once there is room again.
    if (!source.reader || !file || file != source.file || source.reader->readsAsItStands() ||
        source.reader->additions().layout < LibrarySchema::kLayout) {
        source.forget(displaced);
        source.reader = owner.reader();
        // The lists are read through plain reads into SQLite's small page cache, not through
        // a mapping of the file: a mapping kept between reloads would count as the process's
        // memory, and one made afresh for each reload pays a page fault for every page it
        // touches, which made the whole read slower than copying the pages.
        source.reader->unmapFile();
        try {
            source.helper = owner.reader();
            source.helper->unmapFile();
            if (fileIdentity(path) != file) {
                // Another file took the path's place meanwhile: it would read other songs.
                source.helper.reset();
            }
        } catch (const std::exception&) {
            // Only a help: `reader` reads everything without it.
            source.helper.reset();
        }
        source.file = file;
    }
    try {
        // Taken before the read below begins, so that the helper can tell whether it would see
        // the same snapshot; a helper that cannot say leaves its stretch to `reader`. The first
        // read of a file is not lent this helper: at start-up it shares the cores with the
        // window's first frame, so it reads beside readers of its own only where the machine
        // has cores to spare (DesktopLibraryReader::reload).
        std::optional<ReloadHelper> helper;
        if (source.helper && source.lists.tracks) {
            try {
                helper = ReloadHelper{source.helper.get(), source.helper->dataVersion()};
            } catch (const std::exception&) {
                helper.reset();
            }
        }
        // The version and the lists must come from one snapshot, or a commit between them
        // would be taken as read.
        auto held = source.reader->holdRead();
        const std::optional<int64_t> version =
            held ? std::optional(source.reader->dataVersion()) : std::nullopt;
        if (!version || version != source.version || !source.lists.tracks) {
            source.version.reset();
            Lists lists;
            readLists(*source.reader, helper, source.spare, lists, source.showAudioInfo);
            displaced = std::exchange(source.lists, std::move(lists));
            source.version = version;
        }
    } catch (...) {
        // A failed read may leave the connection in any state: the next reload starts anew.
        Lists lost;
        source.forget(lost);
        displaced = std::move(lost);
        throw;
    }
}

// The playlists' song counts with this computer's unsaved adds and removals in them, as the
// library will count them once it takes them: their songs are read through `reader`, and an
// add of a song the library no longer holds counts for nothing, as it will be refused. A read
// that fails leaves the counts as stored.
template <class Lists>
void countUnsavedMembers(Lists& lists, DesktopLibraryReader& reader,
                         const std::vector<LibraryEdit>& unsaved) {
    std::map<std::string, int64_t, std::less<>> counts;
    std::unordered_set<std::string_view> known;
    try {
        for (const LibraryEdit& edit : unsaved) {
            const LibraryEdit::Change& change = edit.change;
            const bool favorite = change.as<LibraryEdit::Favorite>() != nullptr;
            if (!favorite && !change.as<LibraryEdit::AddToPlaylist>() &&
                !change.as<LibraryEdit::RemoveFromPlaylist>()) {
                continue;
            }
            const auto playlistId =
                favorite ? std::optional<std::string>(FavoriteSteps::favoritesPlaylistId())
                         : change.playlistId();
            if (!playlistId || counts.contains(*playlistId)) {
                continue;
            }
            std::vector<std::string> stored;
            for (const Track& track : reader.playlistSongs(*playlistId)) {
                stored.push_back(track.id);
            }
            const std::unordered_set<std::string_view> held(stored.begin(), stored.end());
            if (known.empty()) {
                for (const Track& track : *lists.tracks) {
                    known.insert(track.id);
                }
            }
            const std::vector<std::string> after =
                playlistMembersAfter(stored, *playlistId, unsaved);
            counts[*playlistId] = std::count_if(after.begin(), after.end(), [&](const auto& id) {
                return held.contains(id) || known.contains(id);
            });
        }
    } catch (const std::exception& error) {
        logFailure("counting the playlists' unsaved songs failed", error);
        return;
    }
    if (counts.empty()) {
        return;
    }
    const auto recount = [&](auto& list) {
        auto copy = *list;
        bool changed = false;
        for (Playlist& playlist : copy) {
            const auto found = counts.find(playlist.id);
            if (found != counts.end() && playlist.trackCount != found->second) {
                playlist.trackCount = found->second;
                changed = true;
            }
        }
        if (changed) {
            list = share(std::move(copy));
        }
    };
    recount(lists.playlists);
    recount(lists.archivedPlaylists);
    recount(lists.playlistsByRecency);
}

template <class Lists, class Snapshot, class Loaded, class Source>
void loadSnapshot(DatabaseOwner& owner, Source& source, Loaded& loaded) {
    Snapshot snapshot;
    snapshot.reader = owner.reader();
    snapshot.loudnessReader = owner.reader();
    {
        std::lock_guard lock(source.mutex);
        refresh(owner, source, loaded.displaced);
        snapshot.lists = source.lists;
        snapshot.showAudioInfo = source.showAudioInfo;
    }
    countUnsavedMembers(snapshot.lists, *snapshot.reader, loaded.unsaved);
    const Lists& lists = snapshot.lists;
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

// A playlist that is only in an unsaved edit so far, as a reload would read it once stored.
Playlist newPlaylist(const std::string& id, const std::string& name) {
    return Playlist{id,   name, 0,  std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    true, {},   std::nullopt, {},           {},           std::nullopt};
}

// `lists` with this computer's unsaved edits shown over them; false when none changes them.
template <class Lists>
bool showUnsaved(Lists& lists, const std::vector<LibraryEdit>& unsaved) {
    if (unsaved.empty()) {
        return false;
    }
    auto favorites = *lists.favoriteIds;
    auto active = *lists.playlists;
    auto archived = *lists.archivedPlaylists;
    auto byRecency = *lists.playlistsByRecency;
    const auto find = [](std::vector<Playlist>& list, const std::string& id) {
        return std::find_if(list.begin(), list.end(),
                            [&](const Playlist& playlist) { return playlist.id == id; });
    };
    const auto drop = [](std::vector<Playlist>& list, const std::string& id) {
        std::erase_if(list, [&](const Playlist& playlist) { return playlist.id == id; });
    };
    bool favoritesChanged = false;
    bool playlistsChanged = false;
    for (const LibraryEdit& edit : unsaved) {
        const LibraryEdit::Change& change = edit.change;
        if (const auto* favorite = change.as<LibraryEdit::Favorite>()) {
            if (favorite->on) {
                favorites.insert(favorite->songId);
            } else {
                favorites.erase(favorite->songId);
            }
            favoritesChanged = true;
        } else if (const auto* created = change.as<LibraryEdit::CreatePlaylist>()) {
            if (find(active, created->playlistId) == active.end() &&
                find(archived, created->playlistId) == archived.end()) {
                active.push_back(newPlaylist(created->playlistId, created->name));
                byRecency.push_back(active.back());
                playlistsChanged = true;
            }
        } else if (const auto* renamed = change.as<LibraryEdit::RenamePlaylist>()) {
            for (auto* list : {&active, &archived, &byRecency}) {
                if (const auto found = find(*list, renamed->playlistId); found != list->end()) {
                    found->name = renamed->name;
                    playlistsChanged = true;
                }
            }
        } else if (const auto* archive = change.as<LibraryEdit::ArchivePlaylist>()) {
            if (const auto found = find(active, archive->playlistId); found != active.end()) {
                archived.push_back(*found);
                active.erase(found);
                drop(byRecency, archive->playlistId);
                playlistsChanged = true;
            }
        } else if (const auto* restore = change.as<LibraryEdit::RestorePlaylist>()) {
            if (const auto found = find(archived, restore->playlistId); found != archived.end()) {
                found->archivedAt.reset();
                active.push_back(*found);
                byRecency.push_back(*found);
                archived.erase(found);
                playlistsChanged = true;
            }
        } else if (const auto* gone = change.as<LibraryEdit::DeletePlaylistForever>()) {
            drop(archived, gone->playlistId);
            playlistsChanged = true;
        }
    }
    if (favoritesChanged) {
        lists.favoriteIds = share(std::move(favorites));
    }
    if (playlistsChanged) {
        lists.playlists = share(std::move(active));
        lists.archivedPlaylists = share(std::move(archived));
        lists.playlistsByRecency = share(std::move(byRecency));
    }
    return favoritesChanged || playlistsChanged;
}

} // namespace

QFuture<void> LibraryModel::readAhead() {
    return QtConcurrent::run(&mReadPool, [owner = mOwner, source = mListSource] {
        Lists displaced;
        try {
            std::lock_guard lock(source->mutex);
            refresh(*owner, *source, displaced);
        } catch (const std::exception&) {
            // The reload that follows opens the file afresh and says why it failed.
        }
    });
}

QCoro::Task<> LibraryModel::reload() {
    const int64_t sequence = ++mReloadsStarted;
    QPointer<LibraryModel> self(this);
    Loaded start;
    start.base = publishedLists();
    start.unsaved = mUnsavedEdits;
    auto pending1 =
        Background::run(&mReadPool,
                        [owner = mOwner, gate = beforeSnapshotLoad, sequence, source = mListSource,
                         loaded = std::move(start)]() mutable -> Loaded {
                            if (gate) {
                                gate(sequence);
                            }
                            try {
                                loadSnapshot<Lists, Snapshot>(*owner, *source, loaded);
                            } catch (const std::exception& error) {
                                // The window shows the empty library and says why.
                                logFailure("reading the library failed", error);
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

    bool trustWorker = loaded.snapshot.has_value();
    Garbage garbage;
    std::vector<void (LibraryModel::*)()> changed;
    // The worker compared each list with the one published when the load began. When the
    // list here is still that one, its answer holds; otherwise (a newer reload published
    // meanwhile, or a favourite was flipped) compare now.
    // Returns the list let go of: the new one when equal, else the replaced one.
    auto assign = [&](auto& current, auto next, const auto& base, bool sameAsBase,
                      void (LibraryModel::*signal)()) {
        const bool same = trustWorker && current == base ? sameAsBase : sameList(current, next);
        if (same) {
            return next;
        }
        changed.push_back(signal);
        return std::exchange(current, std::move(next));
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
        // The worker compared what it read, not what is shown over it.
        if (showUnsaved(next, mUnsavedEdits)) {
            trustWorker = false;
        }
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
        loadError =
            "Could not open the library at " + mOwner->file().string() + "\n" + loaded.error;
    }
    changed.push_back(&LibraryModel::readerChanged);
    garbage.push_back(assign(mAlbums, std::move(next.albums), base.albums, same[0],
                             &LibraryModel::albumsChanged));
    garbage.push_back(assign(mArtists, std::move(next.artists), base.artists, same[1],
                             &LibraryModel::artistsChanged));
    // Kept out of the garbage: see below.
    Shared<std::vector<Track>> droppedTracks =
        assign(mTracks, std::move(next.tracks), base.tracks, same[2], &LibraryModel::tracksChanged);
    garbage.push_back(assign(mPlaylists, std::move(next.playlists), base.playlists, same[3],
                             &LibraryModel::playlistsChanged));
    garbage.push_back(assign(mArchivedPlaylists, std::move(next.archivedPlaylists),
                             base.archivedPlaylists, same[4],
                             &LibraryModel::archivedPlaylistsChanged));
    garbage.push_back(assign(mRecentAlbums, std::move(next.recentAlbums), base.recentAlbums,
                             same[5], &LibraryModel::recentAlbumsChanged));
    garbage.push_back(assign(mRecentArtists, std::move(next.recentArtists), base.recentArtists,
                             same[6], &LibraryModel::recentArtistsChanged));
    garbage.push_back(assign(mPlaylistsByRecency, std::move(next.playlistsByRecency),
                             base.playlistsByRecency, same[7],
                             &LibraryModel::playlistsByRecencyChanged));
    if (mShowAudioInfo != showAudioInfo) {
        mShowAudioInfo = showAudioInfo;
        changed.push_back(&LibraryModel::showAudioInfoChanged);
    }
    garbage.push_back(assign(mFavoriteIds, std::move(next.favoriteIds), base.favoriteIds, same[8],
                             &LibraryModel::favoriteIdsChanged));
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
    // The song lists this reload replaced are let go of here rather than on a pool thread:
    // the last holder's release hands the list's memory to the next reload at once (a move),
    // where a pool thread might do it only after that reload has begun and allocated anew.
    droppedTracks.reset();
    loaded.base.tracks.reset();
    loaded.displaced.tracks.reset();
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
            } catch (const std::exception& error) {
                // The recent lists on screen stay as they were until the next reading.
                logFailure("reading the recent lists failed", error);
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
        } catch (const std::exception& error) {
            // Shown as an empty wishlist; its next change reads it again.
            logFailure("reading the wishlist failed", error);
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
// Changes the edit roads show at once

bool LibraryModel::flipFavorite(const std::string& songId) {
    auto favorites = *mFavoriteIds;
    const bool wasFavorite = favorites.erase(songId) > 0;
    if (!wasFavorite) {
        favorites.insert(songId);
    }
    mFavoriteIds = share(std::move(favorites));
    emit favoriteIdsChanged();
    return !wasFavorite;
}

void LibraryModel::raiseArtworkToken() {
    ++mArtworkToken;
    emit artworkTokenChanged();
}

void LibraryModel::raiseLyricsChange(const std::string& songId) {
    mLyricsChange = {songId, mLyricsChange.count + 1};
    emit lyricsChangeChanged();
}

void LibraryModel::showWishlistItem(const WishlistItem& item) {
    if (std::any_of(mWishlist.begin(), mWishlist.end(),
                    [&](const WishlistItem& listed) { return listed.id == item.id; })) {
        return;
    }
    mWishlist.insert(mWishlist.begin(), item);
    emit wishlistChanged();
}

void LibraryModel::dropWishlistItem(const std::string& itemId) {
    const auto removed =
        std::erase_if(mWishlist, [&](const WishlistItem& item) { return item.id == itemId; });
    if (removed > 0) {
        emit wishlistChanged();
    }
}

std::optional<TrackLoudness> LibraryModel::currentLoudness(const std::string& songId) {
    if (!mReader || !mLoudnessReader) {
        return std::nullopt;
    }
    try {
        return mLoudnessReader->albumLoudness(songId);
    } catch (const std::exception& error) {
        // The song plays without normalization rather than not at all.
        logFailure("reading current loudness failed", error);
        return std::nullopt;
    }
}

void LibraryModel::setUnsavedEdits(std::vector<LibraryEdit> edits) {
    if (edits == mUnsavedEdits) {
        return;
    }
    mUnsavedEdits = std::move(edits);
    emit unsavedEditsChanged();
}

void LibraryModel::startReload() {
    reload();
}

} // namespace vorrata
