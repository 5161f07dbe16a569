/*
 * Turns the state of the player and the library into the symbols, flags and menu that the
 * now-playing controls show, and passes their clicks on. Playback and favourite state is not
 * copied here: the getters read it live, and the setters tie the sources' signals to this object's
 * own so that bindings read again. A click goes to the player or the edit chain, and the display
 * follows once the source signals a change. Sharing and opening an artist or album leave as
 * signals that carry an id.
 */
#include "ui/nowplaying/NowPlayingActions.h"

#include "playback/Player.h"
#include "ui/browse/SongListMenu.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/nowplaying/NowPlayingRules.h"
#include "ui/library/LibraryModel.h"
#include "ui/kit/Repoint.h"

#include <optional>
#include <string>

namespace vorrata {

namespace {

QString qt(std::string_view text) {
    // The size is passed along because a string_view need not end in a null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

NowPlayingActions::NowPlayingActions(QObject* parent) : QObject(parent) {
    // `canOpenArtist` and `canOpenAlbum` depend on the two opens flags but notify through
    // `linksChanged`; without this relay, switching a flag would leave their bindings stale.
    connect(this, &NowPlayingActions::opensChanged, this, &NowPlayingActions::linksChanged);
}

Player* NowPlayingActions::player() const {
    return mPlayer.data();
}

void NowPlayingActions::setPlayer(Player* player) {
    if (!repoint(mPlayer, player, this)) {
        return;
    }
    if (mPlayer) {
        // The heart and the links are both derived from the current track, so a new track has to
        // refresh both.
        connect(mPlayer, &Player::currentTrackChanged, this, [this] {
            emit favoriteChanged();
            emit linksChanged();
        });
        connect(mPlayer, &Player::volumeChanged, this, &NowPlayingActions::volumeChanged);
        connect(mPlayer, &Player::repeatModeChanged, this, &NowPlayingActions::repeatChanged);
        connect(mPlayer, &Player::shuffleEnabledChanged, this, &NowPlayingActions::shuffleChanged);
        connect(mPlayer, &Player::isPlayingChanged, this, &NowPlayingActions::playingChanged);
    }
    // Sent for a null player too: every getter has a value without one (volume 1, repeat off, the
    // play symbol), and bindings must drop what the former player showed.
    emit playerChanged();
    emit favoriteChanged();
    emit linksChanged();
    emit volumeChanged();
    emit repeatChanged();
    emit shuffleChanged();
    emit playingChanged();
}

LibraryModel* NowPlayingActions::library() const {
    return mLibrary.data();
}

void NowPlayingActions::setLibrary(LibraryModel* library) {
    if (!repoint(mLibrary, library, this)) {
        return;
    }
    if (mLibrary) {
        connect(mLibrary, &LibraryModel::favoriteIdsChanged, this,
                &NowPlayingActions::favoriteChanged);
    }
    emit libraryChanged();
    emit favoriteChanged();
}

// False when the player, the library or a current track is absent, so the heart is then drawn
// empty.
bool NowPlayingActions::isFavorite() const {
    return mPlayer && mLibrary && mPlayer->currentTrack() &&
           mLibrary->favoriteIds().contains(mPlayer->currentTrack()->id);
}

QString NowPlayingActions::favoriteSymbol() const {
    return isFavorite() ? QStringLiteral("heart.fill") : QStringLiteral("heart");
}

QString NowPlayingActions::favoriteTooltip() const {
    return isFavorite() ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite");
}

// Needs the flag, a track and a non-empty artist id. `openArtist` dereferences the player and its
// track relying on this check alone, so none of the conditions can be dropped here.
bool NowPlayingActions::canOpenArtist() const {
    return mOpensArtists && mPlayer && mPlayer->currentTrack() &&
           !mPlayer->currentTrack()->artistId.empty();
}

bool NowPlayingActions::canOpenAlbum() const {
    return mOpensAlbums && mPlayer && mPlayer->currentTrack() &&
           !mPlayer->currentTrack()->albumId.empty();
}

QString NowPlayingActions::volumeSymbol() const {
    // Without a player the symbol is the one for full volume, in step with the 1.0 that `volume`
    // returns.
    return qt(NowPlayingRules::volumeSymbol(mPlayer ? mPlayer->volume() : 1.0f));
}

double NowPlayingActions::volume() const {
    return mPlayer ? mPlayer->volume() : 1.0;
}

QString NowPlayingActions::repeatSymbol() const {
    return qt(NowPlayingRules::repeatSymbol(mPlayer ? mPlayer->repeatMode() : RepeatMode::Off));
}

bool NowPlayingActions::isRepeatActive() const {
    return mPlayer && mPlayer->repeatMode() != RepeatMode::Off;
}

bool NowPlayingActions::isShuffleActive() const {
    return mPlayer && mPlayer->shuffleEnabled();
}

QString NowPlayingActions::playSymbol() const {
    return mPlayer && mPlayer->isPlaying() ? QStringLiteral("pause.fill")
                                           : QStringLiteral("play.fill");
}

std::vector<NeonMenuEntry> NowPlayingActions::menuEntries() {
    if (!mPlayer || !mPlayer->currentTrack()) {
        return {};
    }
    return menuEntriesFor(*mPlayer->currentTrack());
}

// Everything an entry needs later is copied into its closure, the ids as strings, so `track` has
// to live only for this call, and a track change while the menu is open does not redirect an
// entry.
std::vector<NeonMenuEntry> NowPlayingActions::menuEntriesFor(const Track& track) {
    std::vector<NeonMenuEntry> entries;
    // An entry may be chosen after this object is gone; the weak pointer then makes it do nothing.
    QPointer<NowPlayingActions> self(this);
    const QString songId = QString::fromStdString(track.id);
    entries.push_back(NeonMenuEntry::action(QStringLiteral("Share…"), true, [self, songId] {
        if (self) {
            emit self->shareRequested(songId);
        }
    }));
    if (mLibrary) {
        std::optional<NeonMenuEntry> add =
            addToPlaylistMenu(mLibrary->playlists(), [self, songId](const std::string& playlistId) {
                // The edit chain is looked up when the playlist is chosen, not when the menu is
                // built, so a chain set or destroyed in between is respected.
                if (self && self->mEdits) {
                    self->mEdits->startAddToPlaylist(songId, QString::fromStdString(playlistId));
                }
            });
        // No entry comes back when there is no submenu to offer, and the menu then goes without
        // it.
        if (add) {
            entries.push_back(std::move(*add));
        }
    }
    const bool album = mOpensAlbums && !track.albumId.empty();
    const bool artist = mOpensArtists && !track.artistId.empty();
    // The separator is added only when at least one link follows, so the menu does not end in a
    // bare line.
    if (album || artist) {
        entries.push_back(NeonMenuEntry::separator());
    }
    if (album) {
        entries.push_back(
            NeonMenuEntry::action(QStringLiteral("Go to Album"), true,
                                  [self, albumId = QString::fromStdString(track.albumId)] {
                                      if (self) {
                                          emit self->albumRequested(albumId);
                                      }
                                  }));
    }
    if (artist) {
        entries.push_back(
            NeonMenuEntry::action(QStringLiteral("Go to Artist"), true,
                                  [self, artistId = QString::fromStdString(track.artistId)] {
                                      if (self) {
                                          emit self->artistRequested(artistId);
                                      }
                                  }));
    }
    return entries;
}

// QRectF's bottom is top plus height, so a frame at (100, 20) sized 30 by 30 gives (100, 56).
QPointF NowPlayingActions::menuAnchor(QRectF frame) noexcept {
    return {frame.left(), frame.bottom() + 6};
}

void NowPlayingActions::openMenu(QObject* menu, QRectF frame) {
    // The cast yields null for a null object or one of another type, and the call is then ignored.
    if (auto* model = qobject_cast<NeonContextMenuModel*>(menu)) {
        model->present(menuEntries(), menuAnchor(frame));
    }
}

void NowPlayingActions::toggleFavorite() {
    if (!mPlayer || !mEdits || !mPlayer->currentTrack()) {
        return;
    }
    // Only the song id is handed over. The heart is not switched here: it follows when the library
    // emits `favoriteIdsChanged`.
    mEdits->startSetFavorite(QString::fromStdString(mPlayer->currentTrack()->id));
}

void NowPlayingActions::share() {
    if (mPlayer && mPlayer->currentTrack()) {
        emit shareRequested(QString::fromStdString(mPlayer->currentTrack()->id));
    }
}

// Takes the track that is current at the call, unlike the menu's playlist entry, which keeps the
// song it was built for.
void NowPlayingActions::addToPlaylist(const QString& playlistId) {
    if (!mPlayer || !mEdits || !mPlayer->currentTrack()) {
        return;
    }
    mEdits->startAddToPlaylist(QString::fromStdString(mPlayer->currentTrack()->id), playlistId);
}

void NowPlayingActions::openArtist() {
    if (canOpenArtist()) {
        emit artistRequested(QString::fromStdString(mPlayer->currentTrack()->artistId));
    }
}

void NowPlayingActions::openAlbum() {
    if (canOpenAlbum()) {
        emit albumRequested(QString::fromStdString(mPlayer->currentTrack()->albumId));
    }
}

void NowPlayingActions::toggleShuffle() {
    if (mPlayer) {
        mPlayer->toggleShuffle();
    }
}

void NowPlayingActions::previous() {
    if (mPlayer) {
        mPlayer->previous();
    }
}

void NowPlayingActions::togglePlayPause() {
    if (mPlayer) {
        mPlayer->togglePlayPause();
    }
}

void NowPlayingActions::next() {
    if (mPlayer) {
        mPlayer->next();
    }
}

void NowPlayingActions::cycleRepeat() {
    if (mPlayer) {
        mPlayer->cycleRepeat();
    }
}

// Hands the value on narrowed to float; the slider's reading comes back through the player's
// `volumeChanged`.
void NowPlayingActions::setVolume(double fraction) {
    if (mPlayer) {
        mPlayer->setVolume(static_cast<float>(fraction));
    }
}

LibraryEditChain* NowPlayingActions::edits() const {
    return mEdits.data();
}

void NowPlayingActions::setEdits(LibraryEditChain* edits) {
    // A plain comparison is enough here, since nothing in this class connects to the chain's
    // signals.
    if (edits == mEdits) {
        return;
    }
    mEdits = edits;
    emit editsChanged();
}

} // namespace vorrata
