/*
 * Backs the album detail page: it holds the album record shown in the header, reads that album's
 * songs through a query and hands them to the track list. An album arrives by id or by value, and
 * both ways end in setAlbumValue, which resets the rows when the id changes and then calls load.
 * load keys the query by album id and the library's reload token, and the query's callback pushes
 * the result into the list. Library signals either refresh the record or follow the songs to a new
 * album id. Playing needs a finished read, while sharing and removal work from the record alone.
 */
#include "ui/albums/AlbumDetailModel.h"

#include "playback/Player.h"
#include "sharing/ShareSubject.h"
#include "ui/shell/RemovalModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vorrata {

namespace AlbumPage {

// Once the read is ready the count comes from the loaded songs; until then, or after a failure,
// from the album record. A year of 1999 and 12 songs give "1999, 12 tracks"; no year and one song
// give "1 track".
std::string subtitle(const Album& album, const QueryState<std::vector<Track>>& tracks) {
    const int64_t n =
        tracks.isReady() ? static_cast<int64_t>(tracks.value.size()) : album.trackCount;
    std::string text;
    if (album.year) {
        text = std::to_string(*album.year) + ", ";
    }
    text += std::to_string(n) + (n == 1 ? " track" : " tracks");
    return text;
}

bool isShareable(const Album& album) {
    return ShareSubject{ShareSubject::Album{album.name, album.artistName, album.trackCount}}
        .isShareable();
}

// Finds the album that now holds the shown songs after their old album id has vanished from the
// library. Returns nullopt when there are no songs to follow or when the old id still exists,
// since then nothing has moved.
std::optional<Album> movedTo(const std::string& albumId, const std::vector<Track>& shown,
                             const std::vector<Album>& albums, const std::vector<Track>& library) {
    const auto byId = [&](const std::string& id) {
        return std::find_if(albums.begin(), albums.end(),
                            [&](const Album& album) { return album.id == id; });
    };
    if (shown.empty() || byId(albumId) != albums.end()) {
        return std::nullopt;
    }
    // The keys are views into the ids of the library's tracks, so the map must not outlive that
    // vector. Indexing once avoids scanning the whole library for each shown song.
    std::unordered_map<std::string_view, const Track*> songs;
    songs.reserve(library.size());
    for (const Track& track : library) {
        songs.emplace(track.id, &track);
    }
    for (const Track& track : shown) {
        // Songs no longer in the library are skipped, and the first one still there decides alone.
        // If songs a and b were shown, a is gone and b now has album id Y, the result is album Y,
        // or nullopt when Y is not in the list.
        const auto found = songs.find(track.id);
        if (found == songs.end()) {
            continue;
        }
        const auto album = byId(found->second->albumId);
        return album != albums.end() ? std::optional<Album>(*album) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace AlbumPage

AlbumDetailModel::AlbumDetailModel(QObject* parent)
    : DetailPageModel(DetailTrackList::Page::Album, QStringLiteral("Remove Album from Library"),
                      parent),
      mQuery(this, [this] {
          // The list is updated before the signal, so that whoever handles tracksChanged already
          // sees the new rows.
          showTracks();
          emit tracksChanged();
      }) {}

AlbumDetailModel::~AlbumDetailModel() {
    // Cancelled in the body, while all members still exist, because the query's callback uses this
    // object.
    mQuery.cancel();
}

LibraryModel* AlbumDetailModel::library() const {
    return mLibrary.data();
}

void AlbumDetailModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    // Without this, signals from the previous library would go on triggering loads here.
    // Disconnecting an unset connection does nothing.
    disconnect(mTokenConnection);
    disconnect(mAlbumsConnection);
    mLibrary = model;
    mList->setLibrary(model);
    if (mLibrary) {
        mTokenConnection =
            connect(mLibrary, &LibraryModel::reloadTokenChanged, this, &AlbumDetailModel::load);
        // An edit or a rescan may change the record (name, year, count) the header shows.
        mAlbumsConnection = connect(mLibrary, &LibraryModel::albumsChanged, this,
                                    &AlbumDetailModel::libraryAlbumsChanged);
        // An id without a name is the placeholder setAlbumId makes when it cannot find the album.
        // With a library now at hand, the lookup is repeated to fill in the header.
        if (!mAlbum.id.empty() && mAlbum.name.empty()) {
            setAlbumId(QString::fromStdString(mAlbum.id));
        }
    }
    emit libraryChanged();
    load();
}

void AlbumDetailModel::setAlbumId(const QString& id) {
    const std::string wanted = id.toStdString();
    if (mLibrary) {
        for (const Album& album : mLibrary->albums()) {
            // A match is passed on even when the id is already shown, because the record behind it
            // may have changed; setAlbumValue drops it if nothing differs.
            if (album.id == wanted) {
                setAlbumValue(album);
                return;
            }
        }
    }
    // Keeps the last known record when the shown album has left the library, rather than replacing
    // its name and year with blanks.
    if (wanted == mAlbum.id) {
        return;
    }
    // Not in the library (yet, or any more): the page shows the id's read alone.
    Album unknown{};
    unknown.id = wanted;
    setAlbumValue(std::move(unknown));
}

void AlbumDetailModel::setAlbumValue(Album album) {
    // Compares the whole record, so repeated library signals with the same data cause neither a
    // signal nor a load.
    if (album == mAlbum) {
        return;
    }
    const bool otherId = album.id != mAlbum.id;
    mAlbum = std::move(album);
    if (otherId) {
        mList->setContext(PlaybackContext::album(mAlbum.id));
        // An empty key means load has not yet given the query anything to read, so there is no
        // earlier album whose selection must go.
        if (!mQuery.key().empty()) {
            mList->clearSelection();
        }
        // Another album's songs are not this one's: nothing shows until its read ends.
        mQuery.cancel();
        // The state has to be set before showTracks, which empties the list for any state but
        // ready.
        mQuery.setState(QueryState<std::vector<Track>>::loading());
        showTracks();
        emit tracksChanged();
    }
    emit albumChanged();
    load();
}

void AlbumDetailModel::libraryAlbumsChanged() {
    if (mAlbum.id.empty()) {
        return;
    }
    const auto& shown = mQuery.state();
    // Songs can only be followed when their read has finished. While loading or after a failure
    // the code falls back to looking the same id up again.
    auto moved = shown.isReady() ? AlbumPage::movedTo(mAlbum.id, shown.value, mLibrary->albums(),
                                                      mLibrary->tracks())
                                 : std::nullopt;
    if (!moved) {
        setAlbumId(QString::fromStdString(mAlbum.id));
        return;
    }
    // The same songs under another id: the rows and their selection stay until the new id's
    // read replaces them, as after any reload.
    const std::string from = std::exchange(mAlbum, std::move(*moved)).id;
    // The context has to name the new id, as later plays from this page are tagged with mAlbum.id
    // too.
    mList->setContext(PlaybackContext::album(mAlbum.id));
    emit albumChanged();
    load();
    // The window gets both ids, which is why the old one was saved before mAlbum was overwritten.
    if (WindowContext* window = mNavigator.data()) {
        window->followAlbum(from, mAlbum.id);
    }
}

QString AlbumDetailModel::stateName() const {
    // With no default case, a compiler can point out a Kind that is not handled; such a value
    // would read as "loading".
    switch (mQuery.state().kind) {
    case QueryState<std::vector<Track>>::Kind::Ready:
        return QStringLiteral("ready");
    case QueryState<std::vector<Track>>::Kind::Failed:
        return QStringLiteral("failed");
    case QueryState<std::vector<Track>>::Kind::Loading:
        break;
    }
    return QStringLiteral("loading");
}

QString AlbumDetailModel::failureText() const {
    if (!mQuery.state().isFailed()) {
        return {};
    }
    const std::string_view prefix = QueryTexts::albumTracksFailure;
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) +
           QString::fromStdString(mQuery.state().error);
}

QString AlbumDetailModel::emptyText() const {
    const std::string_view text = QueryTexts::albumTracksEmpty;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool AlbumDetailModel::showsEmptyText() const {
    return mQuery.state().isReady() && mQuery.state().value.empty();
}

QString AlbumDetailModel::subtitle() const {
    return QString::fromStdString(AlbumPage::subtitle(mAlbum, mQuery.state()));
}

bool AlbumDetailModel::canPlay() const {
    // Never true together with showsEmptyText; both are false while loading and after a failure.
    return mQuery.state().isReady() && !mQuery.state().value.empty();
}

void AlbumDetailModel::setEditingAlbum(bool editing) {
    if (editing == mEditingAlbum) {
        return;
    }
    mEditingAlbum = editing;
    emit editingAlbumChanged();
}

void AlbumDetailModel::load() {
    if (mAlbum.id.empty()) {
        return;
    }
    // A read function set in mRead takes precedence and works without a library; only the default
    // one needs it.
    Read read = mRead;
    if (!read) {
        if (!mLibrary) {
            return;
        }
        // Held as a QPointer because the library may be destroyed before the read runs; the read
        // then ends as cancelled instead of using a dead object. It is not touched again after the
        // first co_await.
        QPointer<LibraryModel> library = mLibrary;
        read = [library](std::string id) -> QCoro::Task<std::vector<Track>> {
            if (!library) {
                throw QueryCancelled();
            }
            auto pending = library->query([id](DesktopLibraryReader& reader) {
                return LibraryModel::albumSongs(reader, id);
            });
            co_return co_await std::move(pending);
        };
    }
    const std::string id = mAlbum.id;
    const int64_t token = mLibrary ? mLibrary->reloadToken() : 0;
    // The token is part of the key so that a library reload asks for the same album again under a
    // new key. The lambda owns copies of the function and the id, so a later change of album does
    // not alter this read.
    mQuery.setKey(queryKey(id, token), [read, id] { return read(id); });
}

void AlbumDetailModel::showTracks() {
    const auto& state = mQuery.state();
    mList->setList(state.isReady() ? state.value : std::vector<Track>(),
                   {DetailGroup{0, mAlbum.artistName}});
}

void AlbumDetailModel::playAll() {
    startPlay(false);
}

void AlbumDetailModel::shuffleAll() {
    startPlay(true);
}

void AlbumDetailModel::startPlay(bool shuffled) {
    if (!canPlay() || !mPlayer) {
        return;
    }
    // Set on both paths, so playAll also turns off a shuffle mode left on from before.
    mPlayer->setShuffleEnabled(shuffled);
    mPlayer->play(mQuery.state().value, 0, shuffled, PlaybackContext::album(mAlbum.id));
}

void AlbumDetailModel::shareAlbum() {
    if (!canShare() || !mShareLink) {
        return;
    }
    // Only hands the album over as the pending target; the share link model takes it from there.
    mShareLink->setPending(ShareTarget{mAlbum});
}

void AlbumDetailModel::requestRemoval() {
    if (!mRemoval || mAlbum.id.empty()) {
        return;
    }
    // Nothing is removed here; the removal model receives the target. The count is the record's,
    // not the number of rows loaded.
    mRemoval->setPending(
        RemoveTarget{RemoveTarget::Kind::Album, mAlbum.id, mAlbum.name, mAlbum.trackCount});
}

} // namespace vorrata
