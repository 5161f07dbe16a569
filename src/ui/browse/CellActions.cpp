/*
 * Carries out what a browse cell asks for: playback, queueing, sharing and the context menus.
 * Playback and queueing go through readSongs, a coroutine that awaits a library query, and touch
 * the player only once songs have arrived. The menu builders bind callbacks to this object, which
 * pass requests on to the edit chain, the metadata runner or the models that hold a pending
 * request. The QML entry points unwrap their value types and call the C++ overloads.
 */
#include "ui/browse/CellActions.h"

#include "base/Log.h"
#include "database/DesktopLibraryReader.h"
#include "playback/Player.h"
#include "ui/shell/AlbumInfoModel.h"
#include "ui/shell/RemovalModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/MetadataRunner.h"

#include <exception>

namespace vorrata {

CellActions::CellActions(LibraryModel& library, LibraryEditChain& edits, MetadataRunner& runner,
                         Player& player, RemovalModel& removal,
                         AlbumInfoModel& albumInfo, ShareLinkModel& shareLink,
                         NeonContextMenuModel* menu, QObject* parent)
    : QObject(parent), mLibrary(library), mEdits(edits), mRunner(runner), mPlayer(player), mRemoval(removal), mAlbumInfo(albumInfo),
      mShareLink(shareLink), mMenu(menu) {}

void CellActions::setMenu(NeonContextMenuModel* menu) {
    mMenu = menu;
}

// Turns a failed read into an empty list, so callers need a single check for both failure and an
// album or playlist without songs. The id is taken by value because the coroutine may still need
// it after the caller has returned.
QCoro::Task<std::vector<Track>> CellActions::readSongs(bool album, std::string id) {
    try {
        if (album) {
            // The lambda copies the id, so the query has its own string wherever and whenever it
            // runs.
            auto read = mLibrary.query([id](DesktopLibraryReader& reader) {
                return LibraryModel::albumSongs(reader, id);
            });
            co_return co_await std::move(read);
        }
        auto read = mLibrary.query(
            [id](DesktopLibraryReader& reader) { return LibraryModel::playlistSongs(reader, id); });
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        // A quick action that cannot read its songs does nothing; the library's own state
        // already says why.
        log("CellActions", std::string("song read failed: ") + error.what());
    }
    co_return std::vector<Track>{};
}

// The album is a by-value parameter, so the coroutine frame owns it across the suspension; a
// reference could dangle by the time album.id is used for the context below.
QCoro::Task<> CellActions::playAlbum(Album album, bool shuffle) {
    auto read = readSongs(true, album.id);
    const std::vector<Track> songs = co_await std::move(read);
    // Leaving here keeps both the shuffle setting and the current playback as they were.
    if (songs.empty()) {
        co_return;
    }
    mPlayer.setShuffleEnabled(shuffle);
    mPlayer.play(songs, 0, shuffle, PlaybackContext::album(album.id));
}

QCoro::Task<> CellActions::playPlaylist(Playlist playlist, bool shuffle) {
    auto read = readSongs(false, playlist.id);
    const std::vector<Track> songs = co_await std::move(read);
    if (songs.empty()) {
        co_return;
    }
    // Reached only with songs in hand, so a failed read never changes the shuffle setting.
    mPlayer.setShuffleEnabled(shuffle);
    mPlayer.play(songs, 0, shuffle, PlaybackContext::playlist(playlist.id));
}

QCoro::Task<> CellActions::queueAlbum(Album album, bool next) {
    auto read = readSongs(true, album.id);
    const std::vector<Track> songs = co_await std::move(read);
    // As in playAlbum, an empty result covers a failed read too, and the queue is left alone.
    if (songs.empty()) {
        co_return;
    }
    if (next) {
        mPlayer.playNext(songs, std::nullopt);
    } else {
        mPlayer.addToQueue(songs, std::nullopt);
    }
}

void CellActions::shareAlbum(const Album& album) {
    if (AlbumMenu::isShareable(album)) {
        mShareLink.setPending(ShareTarget{album});
    }
}

void CellActions::shareArtist(const Artist& artist) {
    if (ArtistMenu::isShareable(artist)) {
        mShareLink.setPending(ShareTarget{artist});
    }
}

// The callbacks take the album as an argument and capture only this, so they hold no reference to
// the album passed in here. The library's playlists are read when the menu is built, so a playlist
// added later appears in the next menu.
std::vector<NeonMenuEntry> CellActions::albumMenu(const Album& album) {
    AlbumMenu::Actions actions;
    // Each entry runs on this object, which outlives the cells of its window.
    actions.playNext = [this](const Album& a) { queueAlbum(a, true); };
    actions.addToQueue = [this](const Album& a) { queueAlbum(a, false); };
    actions.shuffle = [this](const Album& a) { playAlbum(a, true); };
    actions.share = [this](const Album& a) { shareAlbum(a); };
    actions.addToPlaylist = [this](const Album& a, const std::string& playlistId) {
        mEdits.addAlbumToPlaylist(a.id, playlistId);
    };
    actions.getInfo = [this](const Album& a) { mAlbumInfo.setPending(a); };
    actions.getAlbumArt = [this](const Album& a) {
        mRunner.findAlbumArt(a.id, a.artistName, a.name);
    };
    actions.remove = [this](const Album& a) {
        mRemoval.setPending(RemoveTarget{RemoveTarget::Kind::Album, a.id, a.name, a.trackCount});
    };
    return AlbumMenu::build(album, mLibrary.playlists(), actions);
}

std::vector<NeonMenuEntry> CellActions::artistMenu(const Artist& artist) {
    ArtistMenu::Actions actions;
    actions.share = [this](const Artist& a) { shareArtist(a); };
    actions.remove = [this](const Artist& a) {
        mRemoval.setPending(RemoveTarget{RemoveTarget::Kind::Artist, a.id, a.name, a.trackCount});
    };
    return ArtistMenu::build(artist, actions);
}

void CellActions::playAlbum(const AlbumValue& album, bool shuffle) {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, so QML need not wait.
    playAlbum(album.value, shuffle);
}

void CellActions::playPlaylist(const PlaylistValue& playlist, bool shuffle) {
    playPlaylist(playlist.value, shuffle);
}

void CellActions::presentAlbumMenu(const AlbumValue& album, QPointF anchor) {
    // The QPointer is null before a menu is set and after the menu has been destroyed; the request
    // is then ignored.
    if (mMenu) {
        mMenu->present(albumMenu(album.value), anchor);
    }
}

void CellActions::presentArtistMenu(const ArtistValue& artist, QPointF anchor) {
    if (mMenu) {
        mMenu->present(artistMenu(artist.value), anchor);
    }
}

} // namespace vorrata
