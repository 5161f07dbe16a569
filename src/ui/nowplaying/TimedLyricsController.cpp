/*
 * Keeps the active lyric line in step with playback and decides whether the view follows it. Lines
 * come from the pane; refresh() picks the active one from the current position, and runs on a
 * repeating poll while the player plays and the state is not held. Seeks, new lines and a new view
 * height refresh it as well. Callbacks already handed to the clock are not cancelled: each carries
 * a generation number and does nothing once its counter has moved on.
 */
#include "ui/nowplaying/TimedLyricsController.h"

#include "lyrics_text/LRC.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/nowplaying/LyricsPaneController.h"
#include "ui/kit/Repoint.h"

#include <algorithm>

namespace vorrata {

TimedLyricsController::TimedLyricsController(QObject* parent)
    : QObject(parent), mClock(&systemLoopClock()) {}

TimedLyricsController::~TimedLyricsController() = default;

QObject* TimedLyricsController::pane() const {
    return mPane.data();
}

void TimedLyricsController::setPane(QObject* pane) {
    if (!repoint(mPane, pane, this)) {
        return;
    }
    if (mPane) {
        connect(mPane, &LyricsPaneController::displayChanged, this,
                &TimedLyricsController::takePaneLines);
    }
    takePaneLines();
    emit paneChanged();
}

Player* TimedLyricsController::player() const {
    return mPlayer.data();
}

void TimedLyricsController::setPlayer(Player* player) {
    if (!repoint(mPlayer, player, this)) {
        return;
    }
    if (mPlayer) {
        connect(mPlayer, &Player::isPlayingChanged, this, &TimedLyricsController::playingChanged);
        // A seek from anywhere ends a pause in following, then finds the new line at once instead
        // of waiting for the next poll.
        connect(mPlayer, &Player::seekCountChanged, this, [this] {
            resumeNow();
            refresh();
        });
    }
    emit playerChanged();
    playingChanged();
}

void TimedLyricsController::takePaneLines() {
    // Equal lines are not set again, so a display change that leaves them alone does not disturb
    // the active line. Without a pane the current lines stay.
    if (!mPane || mPane->timedLines() == mLines.lines()) {
        return;
    }
    setLines(mPane->timedLines());
}

void TimedLyricsController::setLines(std::vector<LyricLine> lines) {
    // Read before the lines are replaced, because afterwards the old active line can no longer be
    // asked for.
    const bool hadActive = mLines.active().has_value();
    mLines.setLines(std::move(lines));
    if (hadActive) {
        emit activeIndexChanged();
    }
    refresh();
}

void TimedLyricsController::setViewHeight(double height) {
    if (height == mViewHeight) {
        return;
    }
    mViewHeight = height;
    emit viewHeightChanged();
    refresh();
}

int TimedLyricsController::activeIndex() const noexcept {
    const auto active = mLines.active();
    return active ? static_cast<int>(*active) : -1;
}

int TimedLyricsController::scrollRow() const noexcept {
    // Before the first line is reached activeIndex() is -1, and the view is given row 0 instead.
    return std::max(activeIndex(), 0);
}

double TimedLyricsController::position() const {
    // A position function, when set, takes precedence over the player.
    if (mPosition) {
        return mPosition();
    }
    return mPlayer ? mPlayer->currentPosition() : 0;
}

void TimedLyricsController::refresh() {
    if (mHeld) {
        return;
    }
    const auto active = LRC::activeLineIndex(mLines.lines(), position());
    if (active != mLines.active()) {
        mLines.setActive(active);
        emit activeIndexChanged();
    }
}

void TimedLyricsController::setHeld(bool held) {
    if (held == mHeld) {
        return;
    }
    // Must be set before playingChanged(), which tests it: letting go then refreshes at once and
    // restarts the poll, while holding ends it.
    mHeld = held;
    emit heldChanged();
    playingChanged();
}

void TimedLyricsController::playingChanged() {
    // Ends any poll chain still waiting. If play, pause and play come within one interval, the
    // callback from generation 1 finds 3 and stops, so only the newest chain goes on.
    ++mPollGeneration;
    refresh();
    if (mPlayer && mPlayer->isPlaying() && !mHeld) {
        schedulePoll(mPollGeneration);
    }
}

void TimedLyricsController::schedulePoll(int64_t generation) {
    mClock->callAfter(kPollInterval, this, [this, generation] {
        if (generation != mPollGeneration) {
            return;
        }
        refresh();
        // Each poll books the next one with the same generation, so the chain runs until
        // playingChanged() raises the counter.
        schedulePoll(generation);
    });
}

void TimedLyricsController::setFollowing(bool following) {
    if (following != mFollowing) {
        mFollowing = following;
        emit followingChanged();
    }
}

void TimedLyricsController::resumeNow() {
    // Makes a pending resume timer from pauseFollowing() stale, so it cannot cut short a later
    // pause.
    ++mResumeGeneration;
    setFollowing(true);
}

void TimedLyricsController::pauseFollowing() {
    setFollowing(false);
    // Every call restarts the wait: after two pauses, numbered 5 and 6, the first timer finds 6
    // and leaves following off until the second fires.
    const int64_t generation = ++mResumeGeneration;
    mClock->callAfter(kResumeAfter, this, [this, generation] {
        if (generation == mResumeGeneration) {
            setFollowing(true);
        }
    });
}

void TimedLyricsController::lineClicked(int row) {
    // The sign is tested first, since -1 cast to size_t would become a huge number.
    if (row < 0 || static_cast<size_t>(row) >= mLines.lines().size()) {
        return;
    }
    resumeNow();
    const double time = mLines.lines()[static_cast<size_t>(row)].time;
    if (mPlayer) {
        mPlayer->seek(time);
    }
}

} // namespace vorrata
