/*
 * Carries out what a key, click or right-click on a search row asks for. handleKey moves the
 * model's selection, drills with push and pop, or passes a copy of the selected row to activate,
 * which clicks reach directly. activate plays through the player or calls a callback; playPage is
 * its shared path for whole albums, artists and playlists. menuEntries stands apart: it builds
 * actions that set a pending target on the share model when they run.
 */
#include "ui/search/SearchKeyRouter.h"

#include "playback/Player.h"
#include "ui/shell/BrowseMenus.h"
#include "ui/search/SearchModel.h"
#include "ui/sharing/ShareLinkModel.h"

#include <QPointer>

#include <type_traits>

namespace vorrata {
namespace {

void call(const std::function<void()>& callback) {
    if (callback) {
        callback();
    }
}

template <typename T> void call(const std::function<void(const T&)>& callback, const T& value) {
    if (callback) {
        callback(value);
    }
}

const QString kShareTitle = QStringLiteral("Share\u2026");

} // namespace

SearchKeyRouter::SearchKeyRouter(SearchModel& model, Player& player, ShareLinkModel* shareLink,
                                 Callbacks callbacks)
    : mModel(model), mPlayer(player), mShareLink(shareLink), mCallbacks(std::move(callbacks)) {}

// Keep these cases the same as those of handleKey: the key filter asks here first, so a key listed
// only there would not arrive, and one listed only here would be swallowed without effect.
bool SearchKeyRouter::usesKey(int key) noexcept {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up:
        return true;
    default:
        return false;
    }
}

bool SearchKeyRouter::handleKey(int key, bool shift, bool ctrl) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const SearchRow* row = mModel.selectedRow()) {
            const SearchRow chosen = *row; // acting may replace the rows
            activate(chosen, shift, ctrl);
        }
        return true;
    case Qt::Key_Escape:
        call(mCallbacks.close);
        return true;
    case Qt::Key_Left:
        mModel.pop();
        return true;
    case Qt::Key_Right:
        if (const SearchRow* row = mModel.selectedRow()) {
            // Visits a copy of the kind, because push() rebuilds the model's rows and may free the
            // one `row` points to. Songs have no page, so Right does nothing on them but still
            // counts as used.
            std::visit(
                [this](const auto& kind) {
                    using T = std::decay_t<decltype(kind)>;
                    if constexpr (!std::is_same_v<T, SearchRow::Song>) {
                        mModel.push(SearchDest{kind});
                    }
                },
                SearchRow::Kind(row->kind));
        }
        return true;
    case Qt::Key_Down:
        mModel.moveSelection(1);
        return true;
    case Qt::Key_Up:
        mModel.moveSelection(-1);
        return true;
    default:
        return false;
    }
}

void SearchKeyRouter::activate(const SearchRow& row, bool shift, bool ctrl) {
    const SearchData& data = *mModel.data();
    if (const auto* song = std::get_if<SearchRow::Song>(&row.kind)) {
        // The row brings its own queue: the third song of an album page plays the whole album from
        // index 2, while a top-level hit carries a queue of just itself.
        if (song->queue) {
            mPlayer.play(*song->queue, song->index, false, song->context);
        }
        call(mCallbacks.close);
    } else if (const auto* album = std::get_if<Album>(&row.kind)) {
        // With Shift an album plays in order and an artist shuffled; a playlist is shuffled only
        // if Ctrl is held too. Without Shift only the open callback runs, and close is not called
        // here.
        if (shift) {
            playPage(data.tracksByAlbum(album->id), false, PlaybackContext::album(album->id));
        } else {
            call(mCallbacks.openAlbum, *album);
        }
    } else if (const auto* artist = std::get_if<Artist>(&row.kind)) {
        if (shift) {
            playPage(data.tracksByArtist(artist->id), true, PlaybackContext::artist(artist->id));
        } else {
            call(mCallbacks.openArtist, *artist);
        }
    } else if (const auto* playlist = std::get_if<Playlist>(&row.kind)) {
        if (shift) {
            const std::vector<Track>* songs = data.tracksByPlaylist(playlist->id);
            // A playlist without a song list becomes an empty one, for which playPage leaves the
            // player and its shuffle setting alone and just closes.
            playPage(songs ? *songs : std::vector<Track>{}, ctrl,
                     PlaybackContext::playlist(playlist->id));
        } else {
            call(mCallbacks.openPlaylist, *playlist);
        }
    }
}

void SearchKeyRouter::playPage(const std::vector<Track>& songs, bool shuffle,
                               const PlaybackContext& context) {
    if (!songs.empty()) {
        mPlayer.setShuffleEnabled(shuffle);
        mPlayer.play(songs, 0, shuffle, context);
    }
    call(mCallbacks.close);
}

std::vector<NeonMenuEntry> SearchKeyRouter::menuEntries(const SearchRow& row) const {
    // The actions run later, when the share model may be gone, so each holds this guarded pointer
    // and checks it again.
    QPointer<ShareLinkModel> share = mShareLink;
    if (share.isNull()) {
        return {};
    }
    if (const auto* song = std::get_if<SearchRow::Song>(&row.kind)) {
        return {NeonMenuEntry::action(kShareTitle, true, [share, track = song->track()] {
            if (share) {
                share->setPending(ShareTarget{track});
            }
        })};
    }
    if (const auto* album = std::get_if<Album>(&row.kind)) {
        if (!AlbumMenu::isShareable(*album)) {
            return {};
        }
        return {NeonMenuEntry::action(kShareTitle, true, [share, album = *album] {
            if (share && AlbumMenu::isShareable(album)) {
                share->setPending(ShareTarget{album});
            }
        })};
    }
    if (const auto* artist = std::get_if<Artist>(&row.kind)) {
        if (!ArtistMenu::isShareable(*artist)) {
            return {};
        }
        return {NeonMenuEntry::action(kShareTitle, true, [share, artist = *artist] {
            if (share && ArtistMenu::isShareable(artist)) {
                share->setPending(ShareTarget{artist});
            }
        })};
    }
    return {};
}

} // namespace vorrata
