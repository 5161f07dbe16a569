/*
 * Keeps one preview and the pause of the main playback in step. toggle pauses the main playback
 * and marks the id as loading; resolveAndPlay awaits the address, makes the clip and turns the
 * loading id into the playing id. stop releases the clip and ends the hold, whether a second
 * toggle, the clip's end or its failure led there. Late work is recognised by comparing the
 * loading id or the clip number.
 */
#include "ui/wishlist/SongPreview.h"

#include "base/Log.h"
#include "playback/Player.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorrata {

PlayerPlayback::PlayerPlayback(Player* player) : mPlayer(player) {}

bool PlayerPlayback::exists() const {
    return !mPlayer.isNull();
}

bool PlayerPlayback::isPlaying() const {
    return mPlayer && mPlayer->isPlaying();
}

float PlayerPlayback::volume() const {
    return mPlayer ? mPlayer->volume() : 1.0F;
}

void PlayerPlayback::pause() {
    if (mPlayer) {
        mPlayer->pause();
    }
}

void PlayerPlayback::togglePlayPause() {
    if (mPlayer) {
        mPlayer->togglePlayPause();
    }
}

SongPreview::SongPreview(PlaybackFactory factory, QObject* parent)
    : QObject(parent), mFactory(std::move(factory)) {}

SongPreview::~SongPreview() {
    // Going away ends the sound but does not give the main playback back.
    mLiveness.end();
}

SongPreview::State SongPreview::state(const QString& id) const {
    if (mPlayingId == id) {
        return State::Playing;
    }
    if (mLoadingId == id) {
        return State::Loading;
    }
    return State::Idle;
}

void SongPreview::setPlayingId(std::optional<QString> id) {
    if (id != mPlayingId) {
        mPlayingId = std::move(id);
        emit playingIdChanged();
    }
}

void SongPreview::setLoadingId(std::optional<QString> id) {
    if (id != mLoadingId) {
        mLoadingId = std::move(id);
        emit loadingIdChanged();
    }
}

void SongPreview::toggle(const QString& id, std::shared_ptr<MainPlayback> main, Resolver resolve) {
    if (mPlayingId == id || mLoadingId == id) {
        stop(true);
        return;
    }
    // Only the clip is torn down here, not the hold. With music playing, preview A followed by
    // preview B still resumes the music at the end, although B found it paused.
    tearDown();
    if (!mHoldingMusic) {
        // A preview that follows another keeps what the main playback did before the first.
        mMain = main;
        mResumeMusic = main && main->isPlaying();
        mHoldingMusic = true;
    }
    if (main) {
        main->pause();
    }
    // Must precede resolveAndPlay: a resolver that answers without suspending reaches the check of
    // mLoadingId within this very call.
    setLoadingId(id);
    resolveAndPlay(id, std::move(main), std::move(resolve));
}

QCoro::Task<> SongPreview::resolveAndPlay(QString id, std::shared_ptr<MainPlayback> main,
                                          Resolver resolve) {
    const Liveness::Token alive = mLiveness.token();
    std::optional<QUrl> url;
    try {
        if (resolve) {
            auto resolving = resolve();
            url = co_await std::move(resolving);
        }
    } catch (const std::exception&) {
        // Shown as a preview that could not be had, like a song without one.
        logCaught("SongPreview", "finding the preview of " + id.toStdString() + " failed");
        url.reset();
    }
    // A stop during the wait has emptied mLoadingId, and a toggle of another id has replaced it.
    if (!alive || mLoadingId != id) {
        co_return;
    }
    setLoadingId(std::nullopt);
    std::unique_ptr<PreviewPlayback> playback =
        url && mFactory ? mFactory(*url, main ? main->volume() : 1.0F) : nullptr;
    // No address, no factory and a factory that gives null all end here, where the main playback
    // is given back.
    if (!playback) {
        stop(true);
        co_return;
    }
    const int64_t clip = ++mClip;
    // The clip's own calls come later through the event loop, so they never tear it down
    // from inside itself, and a call of a clip since replaced does nothing.
    const auto later = [this, clip] {
        QMetaObject::invokeMethod(this, [this, clip] { endClip(clip); }, Qt::QueuedConnection);
    };
    playback->onEnded = later;
    playback->onFailed = later;
    mPlayback = std::move(playback);
    setPlayingId(id);
}

void SongPreview::endClip(int64_t clip) {
    // The first toggle's teardown makes mClip 1 and its clip 2. A toggle to another id makes them
    // 3 and 4, so a queued call carrying 2 no longer matches.
    if (clip == mClip && mPlayback) {
        stop(true);
    }
}

void SongPreview::tearDown() {
    mPlayback.reset();
    ++mClip;
    setPlayingId(std::nullopt);
}

void SongPreview::stop(bool resume) {
    tearDown();
    setLoadingId(std::nullopt);
    if (!mHoldingMusic) {
        return;
    }
    mHoldingMusic = false;
    const std::shared_ptr<MainPlayback> main = std::exchange(mMain, nullptr);
    // The ids and the hold are cleared by now, so a handler reacting to the main playback finds no
    // preview to stop. The isPlaying test matters because a toggle would pause music already
    // running.
    if (resume && mResumeMusic && main && main->exists() && !main->isPlaying()) {
        main->togglePlayPause();
    }
    mResumeMusic = false;
}

double SongPreview::progress() const {
    if (!mPlayback) {
        return 0;
    }
    const double played = mPlayback->currentSeconds();
    if (!std::isfinite(played)) {
        return 0;
    }
    // With 12 seconds played and no known length, the result is 12 / 30 = 0.4. NaN is caught
    // beforehand since clamp would let it through.
    double length = mPlayback->durationSeconds().value_or(30.0);
    if (!std::isfinite(length) || length <= 0) {
        length = 30.0;
    }
    return std::clamp(played / length, 0.0, 1.0);
}

} // namespace vorrata
