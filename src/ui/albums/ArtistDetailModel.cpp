/*
 * Turns two separate reads, an artist's albums and the artist's songs grouped by album, into the
 * page's texts, album grid, song groups and row list. A new artist, a new library or a changed
 * reload token leads to load(), which gives both queries a key made of the artist id and the
 * token. The queries keep their results in load order; the ArtistPage functions sort copies by
 * year whenever a view or the row list needs them. Groups and rows both come from sortedGroups(),
 * so showSongs() has to run before songsChanged is emitted, or the group starts would point into
 * old rows.
 */
#include "ui/albums/ArtistDetailModel.h"

#include "playback/Player.h"
#include "sharing/ShareSubject.h"
#include "ui/kit/TrackRowRules.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/library/LibraryModel.h"

#include <QQuickWindow>

#include <algorithm>
#include <unordered_set>

namespace vorrata {

namespace ArtistPage {

namespace {

// Only exactly 1 drops the "s": 0 gives "0 songs", 1 gives "1 song". It suits nouns with a plain
// "s" plural.
std::string counted(int64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Undated last both ways; the stable sort keeps load order among equal years.
template <typename T, typename Year>
void sortByYear(std::vector<T>& items, bool oldestFirst, Year year) {
    // Newest first swaps only the comparison of two dated items; reversing the sorted result would
    // put undated ones first. Years 2019, none, 2015 become 2015, 2019, none or 2019, 2015, none.
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const std::optional<int64_t> ya = year(a);
        const std::optional<int64_t> yb = year(b);
        // This test must come before the one on yb. Two undated items then compare false both ways
        // and count as equal; otherwise each would precede the other, which std::stable_sort does
        // not allow.
        if (!ya) {
            return false;
        }
        if (!yb) {
            return true;
        }
        return oldestFirst ? *ya < *yb : *yb < *ya;
    });
}

} // namespace

std::string countsLine(const Artist& artist, const QueryState<std::vector<Album>>& albums) {
    // Only the album count switches to the loaded result; the song count is the record's
    // throughout. A record of 3 albums with 2 loaded reads "2 albums".
    const int64_t a =
        albums.isReady() ? static_cast<int64_t>(albums.value.size()) : artist.albumCount;
    return counted(a, "album") + ", " + counted(artist.trackCount, "song");
}

std::string groupSubtitle(const AlbumSongs& group) {
    const std::string songs = counted(static_cast<int64_t>(group.tracks.size()), "song");
    if (!group.album.year) {
        return songs;
    }
    return std::to_string(*group.album.year) + " \u00B7 " + songs;
}

std::vector<Album> sortedAlbums(std::vector<Album> albums, bool oldestFirst) {
    sortByYear(albums, oldestFirst, [](const Album& album) { return album.year; });
    return albums;
}

std::vector<AlbumSongs> sortedGroups(std::vector<AlbumSongs> groups, bool oldestFirst) {
    sortByYear(groups, oldestFirst, [](const AlbumSongs& group) { return group.album.year; });
    return groups;
}

std::vector<Track> allTracks(const std::vector<AlbumSongs>& groups) {
    std::vector<Track> tracks;
    std::unordered_set<std::string> seen;
    for (const AlbumSongs& group : groups) {
        for (const Track& track : group.tracks) {
            // insert() reports true only for an id not met before. Groups [a, b] and [b, c] give
            // a, b, c here, while flatSongs() keeps both b rows.
            if (seen.insert(track.id).second) {
                tracks.push_back(track);
            }
        }
    }
    return tracks;
}

std::vector<Track> flatSongs(const std::vector<AlbumSongs>& groups) {
    std::vector<Track> tracks;
    for (const AlbumSongs& group : groups) {
        tracks.insert(tracks.end(), group.tracks.begin(), group.tracks.end());
    }
    return tracks;
}

// A running sum of group sizes: 3, 0 and 2 songs start at 0, 3 and 3, so an empty group shares its
// start with the next one. The starts fit flatSongs() only for groups in the same order.
std::vector<size_t> groupStarts(const std::vector<AlbumSongs>& groups) {
    std::vector<size_t> starts;
    size_t next = 0;
    for (const AlbumSongs& group : groups) {
        starts.push_back(next);
        next += group.tracks.size();
    }
    return starts;
}

} // namespace ArtistPage

namespace {

// A state that is neither ready nor failed reads as "loading".
template <typename T> QString stateName(const QueryState<T>& state) {
    if (state.isReady()) {
        return QStringLiteral("ready");
    }
    return state.isFailed() ? QStringLiteral("failed") : QStringLiteral("loading");
}

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

} // namespace

ArtistDetailModel::ArtistDetailModel(QObject* parent)
    : DetailPageModel(DetailTrackList::Page::Artist, QStringLiteral("Remove Artist from Library"),
                      parent),
      mAlbums(this,
              [this] {
                  // countsLine() uses the loaded album count, so the albums query has to announce
                  // the counts as well.
                  emit albumsChanged();
                  emit countsChanged();
              }),
      mSongs(this, [this] {
          showSongs();
          emit songsChanged();
      }) {}

ArtistDetailModel::~ArtistDetailModel() {
    // Both queries are cancelled while the members used by their callbacks still exist.
    mAlbums.cancel();
    mSongs.cancel();
}

LibraryModel* ArtistDetailModel::library() const {
    return mLibrary.data();
}

void ArtistDetailModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    // The old library's connections go first, so its later reloads cannot start reads on this
    // page. Disconnecting an empty handle on the first call does nothing.
    disconnect(mTokenConnection);
    disconnect(mArtistsConnection);
    mLibrary = model;
    mList->setLibrary(model);
    if (mLibrary) {
        // A new reload token reads albums and songs again, while a changed artist list only
        // refreshes what is derived from liveArtist().
        mTokenConnection =
            connect(mLibrary, &LibraryModel::reloadTokenChanged, this, &ArtistDetailModel::load);
        mArtistsConnection = connect(mLibrary, &LibraryModel::artistsChanged, this, [this] {
            emit artistChanged();
            emit countsChanged();
        });
    }
    emit libraryChanged();
    emit artistChanged();
    emit countsChanged();
    load();
}

void ArtistDetailModel::setArtistId(const QString& id) {
    // Returning early for the same id keeps a full record set by setArtistValue() from being
    // replaced by one that holds only an id.
    if (id.toStdString() == mArtist.id) {
        return;
    }
    Artist artist{};
    artist.id = id.toStdString();
    setArtistValue(std::move(artist));
}

void ArtistDetailModel::setArtistValue(Artist artist) {
    if (artist == mArtist) {
        return;
    }
    // A changed record with the same id, such as a new song count, keeps the loaded songs and the
    // selection and only refreshes the texts.
    const bool otherId = artist.id != mArtist.id;
    const bool hadArtist = !mArtist.id.empty();
    mArtist = std::move(artist);
    if (otherId) {
        mList->setContext(PlaybackContext::artist(mArtist.id));
        if (hadArtist) {
            mList->clearSelection();
        }
        // Another artist's albums and songs are not this one's: nothing shows until read.
        mAlbums.cancel();
        // Cancelling comes before the loading state is set, so a late result for the previous
        // artist cannot take its place.
        mSongs.cancel();
        mAlbums.setState(QueryState<std::vector<Album>>::loading());
        mSongs.setState(QueryState<std::vector<AlbumSongs>>::loading());
        // While loading, sortedGroups() is empty, so this clears the previous artist's rows.
        showSongs();
        emit albumsChanged();
        emit songsChanged();
    }
    emit artistChanged();
    emit countsChanged();
    load();
}

// Searches the library's artists by id on each call and returns a copy. An artist no longer listed
// there keeps the record the page was given, so the page still has a name to show.
Artist ArtistDetailModel::liveArtist() const {
    if (mLibrary) {
        for (const Artist& artist : mLibrary->artists()) {
            if (artist.id == mArtist.id) {
                return artist;
            }
        }
    }
    return mArtist;
}

QString ArtistDetailModel::countsLine() const {
    return QString::fromStdString(ArtistPage::countsLine(liveArtist(), mAlbums.state()));
}

bool ArtistDetailModel::canShuffle() const {
    // Goes by the loaded songs, not the record's count: an artist with 5 songs cannot be shuffled
    // until the read is done.
    return mSongs.state().isReady() && !ArtistPage::allTracks(mSongs.state().value).empty();
}

bool ArtistDetailModel::canShare() const {
    return ShareSubject{ShareSubject::Artist{liveArtist().name}}.isShareable();
}

void ArtistDetailModel::setOldestFirst(bool oldestFirst) {
    if (oldestFirst == mOldestFirst) {
        return;
    }
    // Nothing is read again, since the queries hold load order and the sort is applied afterwards.
    // Albums and songs share the flag, so both are announced.
    mOldestFirst = oldestFirst;
    showSongs();
    emit orderChanged();
    emit albumsChanged();
    emit songsChanged();
}

QString ArtistDetailModel::albumsState() const {
    return stateName(mAlbums.state());
}

// Empty while loading and when there are albums to show; a failure puts the query's error after
// the fixed text.
QString ArtistDetailModel::albumsText() const {
    const auto& state = mAlbums.state();
    if (state.isFailed()) {
        return text(QueryTexts::artistAlbumsFailure) + QString::fromStdString(state.error);
    }
    if (state.isReady() && state.value.empty()) {
        return text(QueryTexts::artistAlbumsEmpty);
    }
    return {};
}

QVariantList ArtistDetailModel::albumsForView() const {
    QVariantList list;
    if (!mAlbums.state().isReady()) {
        return list;
    }
    // sortedAlbums() works on its own copy, which lives for the whole loop, so moving albums out
    // of it leaves the query's result intact.
    for (Album& album : ArtistPage::sortedAlbums(mAlbums.state().value, mOldestFirst)) {
        list.append(QVariant::fromValue(AlbumValue(std::move(album))));
    }
    return list;
}

QString ArtistDetailModel::songsState() const {
    return stateName(mSongs.state());
}

QString ArtistDetailModel::songsText() const {
    const auto& state = mSongs.state();
    if (state.isFailed()) {
        return text(QueryTexts::artistSongsFailure) + QString::fromStdString(state.error);
    }
    if (state.isReady() && state.value.empty()) {
        return text(QueryTexts::artistSongsEmpty);
    }
    return {};
}

std::vector<AlbumSongs> ArtistDetailModel::sortedGroups() const {
    if (!mSongs.state().isReady()) {
        return {};
    }
    return ArtistPage::sortedGroups(mSongs.state().value, mOldestFirst);
}

// "start" is an index into the rows set by showSongs(): groups of 3 and 2 songs give start 0,
// count 3 and start 3, count 2.
QVariantList ArtistDetailModel::groupsForView() const {
    QVariantList list;
    const std::vector<AlbumSongs> groups = sortedGroups();
    const std::vector<size_t> starts = ArtistPage::groupStarts(groups);
    for (size_t g = 0; g < groups.size(); ++g) {
        const Album& album = groups[g].album;
        list.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(album.id)},
            {QStringLiteral("title"), QString::fromStdString(upperCaseWithoutAccents(album.name))},
            {QStringLiteral("subtitle"),
             QString::fromStdString(ArtistPage::groupSubtitle(groups[g]))},
            // A file path, never a URL: the artwork item loads paths.
            {QStringLiteral("artPath"), QString::fromStdString(album.artPath.value_or(""))},
            {QStringLiteral("start"), static_cast<int>(starts[g])},
            {QStringLiteral("count"), static_cast<int>(groups[g].tracks.size())},
        });
    }
    return list;
}

void ArtistDetailModel::useReads(AlbumsRead albums, SongsRead songs) {
    mAlbumsRead = std::move(albums);
    mSongsRead = std::move(songs);
}

void ArtistDetailModel::load() {
    if (mArtist.id.empty()) {
        return;
    }
    AlbumsRead albumsRead = mAlbumsRead;
    SongsRead songsRead = mSongsRead;
    // Replacement reads count only as a pair; if either is missing, both come from the library.
    if (!albumsRead || !songsRead) {
        if (!mLibrary) {
            return;
        }
        QPointer<LibraryModel> library = mLibrary;
        albumsRead = [library](std::string id) -> QCoro::Task<std::vector<Album>> {
            // The library can be destroyed before the read begins. The QPointer is null then, and
            // the read ends as cancelled.
            if (!library) {
                throw QueryCancelled();
            }
            // The captured library is used only before the co_await. The id is copied for the
            // reader, and the pending task lives in the coroutine's frame.
            auto pending = library->query([id](DesktopLibraryReader& reader) {
                return LibraryModel::artistAlbums(reader, id);
            });
            co_return co_await std::move(pending);
        };
        songsRead = [library](std::string id) -> QCoro::Task<std::vector<AlbumSongs>> {
            if (!library) {
                throw QueryCancelled();
            }
            auto pending = library->query([id](DesktopLibraryReader& reader) {
                return LibraryModel::artistSongs(reader, id);
            });
            co_return co_await std::move(pending);
        };
    }
    const std::string id = mArtist.id;
    const std::string key = queryKey(id, mLibrary ? mLibrary->reloadToken() : 0);
    // Each query gets its own copies of the read and the id, so a later change of artist does not
    // alter what it asks for.
    mAlbums.setKey(key, [albumsRead, id] { return albumsRead(id); });
    mSongs.setKey(key, [songsRead, id] { return songsRead(id); });
}

void ArtistDetailModel::showSongs() {
    const std::vector<AlbumSongs> groups = sortedGroups();
    const std::vector<size_t> starts = ArtistPage::groupStarts(groups);
    std::vector<DetailGroup> detailGroups;
    for (size_t g = 0; g < groups.size(); ++g) {
        detailGroups.push_back({starts[g], groups[g].album.artistName});
    }
    // Unset means the songs are not loaded; an empty vector means they are loaded and there are
    // none.
    std::optional<std::vector<Track>> loadOrder;
    if (mSongs.state().isReady()) {
        loadOrder = ArtistPage::flatSongs(mSongs.state().value);
    }
    mList->setList(ArtistPage::flatSongs(groups), std::move(detailGroups), std::move(loadOrder));
}

void ArtistDetailModel::shuffle() {
    if (!mSongs.state().isReady() || !mPlayer) {
        return;
    }
    // Taken from the stored result, not from sortedGroups(), so the year order has no effect on
    // what is played, and a song in two groups is queued once.
    const std::vector<Track> tracks = ArtistPage::allTracks(mSongs.state().value);
    if (tracks.empty()) {
        return;
    }
    // Shuffle is switched on first, so play() already receives the list in that mode.
    mPlayer->setShuffleEnabled(true);
    mPlayer->play(tracks, 0, true, PlaybackContext::artist(mArtist.id));
}

void ArtistDetailModel::shareArtist() {
    // Checked here too, because QML can call this without going through the header menu.
    if (!canShare() || !mShareLink) {
        return;
    }
    mShareLink->setPending(ShareTarget{liveArtist()});
}

void ArtistDetailModel::requestRemoval() {
    if (!mRemoval || mArtist.id.empty()) {
        return;
    }
    // One copy supplies id, name and count, so they belong to the same record. This only sets the
    // pending target; nothing is removed here.
    const Artist artist = liveArtist();
    mRemoval->setPending(
        RemoveTarget{RemoveTarget::Kind::Artist, artist.id, artist.name, artist.trackCount});
}

} // namespace vorrata
