/*
 * Shows one playlist's songs by laying the library's unsaved edits over a keyed read. A new
 * playlist, library or reload token ends in load(), which hands the query a key made of id and
 * token. The query's callback runs showTracks(), which fills mShown and the song list together, so
 * the subtitle, canPlay and playback work from the songs on screen. A drop travels the other way:
 * the list reports its ids, applyReorder() reorders the read that mQuery holds, shows it and then
 * passes the ids on to be written.
 */
#include "ui/playlists/PlaylistPageModel.h"

#include "playback/Player.h"
#include "ui/browse/SongListModel.h"
#include "ui/kit/ModelLinks.h"
#include "ui/playlists/PlaylistPageRules.h"
#include "ui/library/LibraryModel.h"

#include <string_view>
#include <unordered_map>

namespace vorrata {

PlaylistPageModel::PlaylistPageModel(QObject* parent)
    : QObject(parent), mQuery(this,
                              [this] {
                                  showTracks();
                                  emit tracksChanged();
                              }),
      mSongs(new SongListModel(this)) {
    // The row order is the playlist's own order and is what a drop writes back, so the list must
    // not sort it by a column.
    mSongs->setSortable(false);
    connect(mSongs, &SongListModel::reordered, this, [this](const QStringList& ids) {
        std::vector<std::string> order;
        order.reserve(static_cast<size_t>(ids.size()));
        for (const QString& id : ids) {
            order.push_back(id.toStdString());
        }
        applyReorder(std::move(order));
    });
}

// The query's callback uses mShown and mSongs, and mShown is destroyed before mQuery because it is
// declared after it. Cancelling here happens while all members still exist.
PlaylistPageModel::~PlaylistPageModel() {
    mQuery.cancel();
}

LibraryModel* PlaylistPageModel::library() const {
    return mLibrary.data();
}

void PlaylistPageModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    // The old library's connections go first, or its signals would keep driving this page after
    // the switch.
    disconnect(mTokenConnection);
    disconnect(mPlaylistsConnection);
    disconnect(mUnsavedConnection);
    mLibrary = model;
    mSongs->setLibrary(model);
    if (mLibrary) {
        // The token must be taken before load() below, which builds the query key from it; the old
        // library's count means nothing for the new one.
        mToken = mLibrary->reloadToken();
        mTokenConnection = connect(mLibrary, &LibraryModel::reloadTokenChanged, this,
                                   [this] { setReloadToken(mLibrary->reloadToken()); });
        mPlaylistsConnection = connect(mLibrary, &LibraryModel::playlistsChanged, this,
                                       &PlaylistPageModel::currentChanged);
        // An unsaved edit changes only what lies over the read, so the songs are laid out again
        // from the state mQuery holds and nothing is read.
        mUnsavedConnection = connect(mLibrary, &LibraryModel::unsavedEditsChanged, this, [this] {
            showTracks();
            emit tracksChanged();
        });
    }
    emit libraryChanged();
    emit currentChanged();
    load();
}

Player* PlaylistPageModel::player() const {
    return mPlayer.data();
}

void PlaylistPageModel::setPlayer(Player* model) {
    if (replaceLink(mPlayer, model, [this](auto* value) { mSongs->setPlayer(value); })) {
        emit playerChanged();
    }
}

PlaylistValue PlaylistPageModel::handedPlaylist() const {
    return PlaylistValue(mPlaylist);
}

void PlaylistPageModel::setPlaylist(const PlaylistValue& playlist) {
    setPlaylistValue(playlist.value);
}

// Only the id is filled in; currentPlaylist() finds the rest in the library. The early return
// keeps a fully handed playlist from being replaced by a bare one with the same id.
void PlaylistPageModel::setPlaylistId(const QString& id) {
    if (id.toStdString() == mPlaylist.id) {
        return;
    }
    Playlist playlist{};
    playlist.id = id.toStdString();
    setPlaylistValue(std::move(playlist));
}

// Compares whole playlists, not just ids. A changed name under the same id announces itself but
// leaves the songs on show; only another id clears them and sets up the list again.
void PlaylistPageModel::setPlaylistValue(Playlist playlist) {
    if (playlist == mPlaylist) {
        return;
    }
    const bool otherId = playlist.id != mPlaylist.id;
    mPlaylist = std::move(playlist);
    if (otherId) {
        mSongs->setSource(QString::fromStdString(mPlaylist.id));
        mSongs->setReorderable(!PlaylistPage::isSystem(mPlaylist.id));
        // Another playlist's songs are not this one's: nothing shows until its read ends.
        mQuery.cancel();
        mQuery.setState(QueryState<std::vector<Track>>::loading());
        // The state is now loading, so this empties mShown and the list, and canPlay() stays false
        // until the new read is ready.
        showTracks();
        emit tracksChanged();
    }
    emit playlistChanged();
    emit currentChanged();
    load();
}

// The result refers to an entry of the library's list or to mPlaylist, so use it at once and do
// not keep it across a change of either.
const Playlist& PlaylistPageModel::currentPlaylist() const {
    if (!mLibrary) {
        return mPlaylist;
    }
    return PlaylistPage::current(mLibrary->playlists(), mPlaylist);
}

PlaylistValue PlaylistPageModel::current() const {
    return PlaylistValue(currentPlaylist());
}

QString PlaylistPageModel::stateName() const {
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

QString PlaylistPageModel::failureText() const {
    if (!mQuery.state().isFailed()) {
        return {};
    }
    return QString::fromUtf8(PlaylistPage::kFailurePrefix.data(),
                             static_cast<qsizetype>(PlaylistPage::kFailurePrefix.size())) +
           QString::fromStdString(mQuery.state().error);
}

QString PlaylistPageModel::emptyText() const {
    const std::string_view text = PlaylistPage::emptyText(mPlaylist.id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Once the read is ready the count comes from mShown, unsaved edits included: 12 stored songs and
// one unsaved add found in the library give "13 tracks".
QString PlaylistPageModel::subtitle() const {
    return QString::fromStdString(PlaylistPage::subtitle(
        currentPlaylist().trackCount, mQuery.state().isReady() ? &mShown : nullptr));
}

bool PlaylistPageModel::canPlay() const {
    return mQuery.state().isReady() && !mShown.empty();
}

bool PlaylistPageModel::reorderable() const {
    return !PlaylistPage::isSystem(mPlaylist.id);
}

void PlaylistPageModel::useHooks(Read read, Reorder reorder) {
    mRead = std::move(read);
    mReorder = std::move(reorder);
}

void PlaylistPageModel::setReloadToken(int64_t token) {
    mToken = token;
    load();
}

void PlaylistPageModel::load() {
    if (mPlaylist.id.empty()) {
        return;
    }
    Read read = mRead;
    if (!read) {
        if (!mLibrary) {
            return;
        }
        // The read holds a guarded pointer because the library can be destroyed before the read
        // starts; it then throws QueryCancelled instead of calling a dead object.
        QPointer<LibraryModel> library = mLibrary;
        read = [library](std::string id) -> QCoro::Task<std::vector<Track>> {
            if (!library) {
                throw QueryCancelled();
            }
            // The captured pointer is used only before the co_await. A coroutine lambda refers to
            // its closure rather than copying it, and the closure may be gone when the coroutine
            // resumes.
            auto pending = library->playlistSongs(std::move(id));
            co_return co_await std::move(pending);
        };
    }
    const std::string id = mPlaylist.id;
    // The lambda owns copies of the reader and the id, so a later change of mRead or mPlaylist
    // cannot alter what this key reads.
    mQuery.setKey(queryKey(id, mToken), [read, id] { return read(id); });
}

void PlaylistPageModel::showTracks() {
    const auto& state = mQuery.state();
    if (!state.isReady()) {
        mShown.clear();
        mSongs->setTracks({});
        mSongs->setUnsavedIds({});
        return;
    }
    // The songs an unsaved add names, from the library's songs.
    std::unordered_map<std::string_view, const Track*> byId;
    const auto track = [&](const std::string& id) -> const Track* {
        if (!mLibrary) {
            return nullptr;
        }
        // Filled at the first lookup. withUnsaved() asks only for ids that the read lacks, so
        // without such an edit the library's songs are not walked.
        if (byId.empty()) {
            for (const Track& song : mLibrary->tracks()) {
                byId.emplace(song.id, &song);
            }
        }
        const auto found = byId.find(id);
        return found != byId.end() ? found->second : nullptr;
    };
    // Stands for the edits when there is no library, so songs read through a hook are still shown.
    static const std::vector<LibraryEdit> kNone;
    PlaylistPage::ShownSongs shown = PlaylistPage::withUnsaved(
        state.value, mPlaylist.id, mLibrary ? mLibrary->unsavedEdits() : kNone, track);
    mShown = std::move(shown.tracks);
    mSongs->setTracks(mShown);
    mSongs->setUnsavedIds(std::move(shown.unsaved));
}

void PlaylistPageModel::applyReorder(std::vector<std::string> ids) {
    if (PlaylistPage::isSystem(mPlaylist.id)) {
        return;
    }
    if (mQuery.state().isReady()) {
        // The reordered value is the read without unsaved songs. With A, B, C read and D unsaved,
        // a drop of C, D, A, B stores C, A, B here, and showTracks() lays D over it again. The ids
        // written below still name all four.
        mQuery.setState(QueryState<std::vector<Track>>::ready(
            PlaylistPage::reordered(mQuery.state().value, ids)));
        showTracks();
        emit tracksChanged();
    }
    if (mReorder) {
        mReorder(mPlaylist.id, std::move(ids));
    } else if (mEdits) {
        auto written = mEdits->reorderPlaylist(mPlaylist.id, std::move(ids));
        Q_UNUSED(written);
    }
}

void PlaylistPageModel::play() {
    startPlay(false);
}

void PlaylistPageModel::shuffle() {
    startPlay(true);
}

// Starts at index 0, which canPlay() has shown to exist. The queue is mShown, so songs not yet
// saved play too.
void PlaylistPageModel::startPlay(bool shuffled) {
    if (!canPlay() || !mPlayer) {
        return;
    }
    // Only the switch: the play below replaces the queue in its own order.
    mPlayer->setShuffleEnabled(shuffled);
    mPlayer->play(mShown, 0, shuffled, PlaybackContext::playlist(mPlaylist.id));
}

LibraryEditChain* PlaylistPageModel::edits() const {
    return mEdits.data();
}

void PlaylistPageModel::setEdits(LibraryEditChain* edits) {
    if (replaceLink(mEdits, edits, [this](auto* value) { mSongs->setEdits(value); })) {
        emit editsChanged();
    }
}

} // namespace vorrata
