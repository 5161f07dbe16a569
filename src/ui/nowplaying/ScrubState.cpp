/*
 * Shows either a drag's fraction or the player's progress, and turns the end of a drag into a
 * seek. The optional mScrubbing decides which: change() fills it, commit() empties it, and
 * shownFraction() falls back to the player when it is empty. Player moves arrive through
 * playerMoved(), which holds back the signal while the state is held.
 */
#include "ui/nowplaying/ScrubState.h"

#include "library/TimeFormat.h"
#include "playback/Player.h"
#include "ui/kit/Repoint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorrata {

ScrubState::ScrubState(QObject* parent) : QObject(parent) {}

Player* ScrubState::player() const {
    return mPlayer.data();
}

void ScrubState::setPlayer(Player* player) {
    if (!repoint(mPlayer, player, this)) {
        return;
    }
    if (mPlayer) {
        connect(mPlayer, &Player::positionSecChanged, this, &ScrubState::playerMoved);
        connect(mPlayer, &Player::durationSecChanged, this, &ScrubState::playerMoved);
    }
    emit playerChanged();
    emit shownChanged();
}

void ScrubState::playerMoved() {
    if (mHeld) {
        mMovedWhileHeld = true;
        return;
    }
    emit shownChanged();
}

void ScrubState::setHeld(bool held) {
    if (held == mHeld) {
        return;
    }
    mHeld = held;
    emit heldChanged();
    // The exchange clears the flag as it reads it, so many moves while held give one signal, and
    // none is sent if the player never moved.
    if (!held && std::exchange(mMovedWhileHeld, false)) {
        emit shownChanged();
    }
}

double ScrubState::duration() const {
    const double seconds = mPlayer ? mPlayer->durationSec() : 0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

double ScrubState::progress() const {
    const double total = duration();
    if (total <= 0) {
        return 0;
    }
    // A total above 0 proves the player exists, since duration() gives 0 without one.
    const double fraction = mPlayer->positionSec() / total;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
}

double ScrubState::shownFraction() const {
    return mScrubbing.value_or(progress());
}

QString ScrubState::elapsedText() const {
    // During a drag this follows the finger: 0.25 of a 200-second track shows the time for 50
    // seconds.
    return QString::fromStdString(TimeFormat::clock(shownFraction() * duration()));
}

QString ScrubState::totalText() const {
    return QString::fromStdString(TimeFormat::clock(duration()));
}

void ScrubState::change(double fraction) {
    mScrubbing = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    emit shownChanged();
}

void ScrubState::commit() {
    // The drag is cleared before the seek, so anything that reads the fraction during it gets the
    // player's progress. A commit without a drag finds nothing here and does not seek.
    const std::optional<double> target = std::exchange(mScrubbing, std::nullopt);
    if (target && mPlayer) {
        mPlayer->seek(*target * duration());
    }
    emit shownChanged();
}

} // namespace vorrata
