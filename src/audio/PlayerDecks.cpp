#include "audio/PlayerDecks.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorrata {

namespace {
// What a start after a flush waits to have decoded (more than the output asks for at once),
// and for how long at most.
constexpr double kFlushPrebufferSeconds = 0.5;
constexpr auto kFlushPrebufferTimeout = std::chrono::milliseconds(100);
} // namespace

PlayerDecks::PlayerDecks() {
    for (auto& stage : mStages) {
        stage.apply(false, 0.0);
    }
}

void PlayerDecks::attach(AudioEngine& engine) {
    for (int i = 0; i < 2; ++i) {
        engine.attachDeck(mPlayers[i], mStages[i]);
    }
}

void PlayerDecks::connect(const std::optional<AudioFormat>& format) {
    for (int i = 0; i < 2; ++i) {
        mStages[i].connect(mPlayers[i], format);
    }
    mConnectedFormat = format;
    mIsArmed = false;
}

bool PlayerDecks::formatMatches(const AudioFormat& format) const noexcept {
    return mConnectedFormat && mConnectedFormat->sampleRate == format.sampleRate &&
           mConnectedFormat->channels == format.channels;
}

void PlayerDecks::schedule(const std::shared_ptr<AudioFile>& file, int64_t startFrame,
                           std::function<void()> completion) {
    mPlayers[0].stop();
    mPlayers[1].stop();
    mIsArmed = false;
    activeStage().resetLimiter();
    const int64_t length = file->length();
    const int64_t start = std::max<int64_t>(std::min(length, startFrame), 0);
    const int64_t count = length - start;
    activePlayer().schedule(file, start, count, std::move(completion));
    mActiveEndFrame = count;
    // A new schedule is a skip or a seek: what the output still holds is stale. The output
    // asks for a whole buffer at once after a flush, so the flush comes last, once the new
    // stretch has audio decoded ahead, right before the caller plays it: otherwise that
    // buffer would be filled with silence (or with the start of the track as a late
    // decoder's silence) and heard first.
    if (AudioEngine* engine = activeStage().engine()) {
        if (engine->rendersConcurrently() && mConnectedFormat) {
            activePlayer().waitUntilBuffered(
                static_cast<int64_t>(kFlushPrebufferSeconds * mConnectedFormat->sampleRate),
                kFlushPrebufferTimeout);
        }
        engine->flushOutput();
    }
}

PlayerDecks::ArmResult PlayerDecks::arm(const std::shared_ptr<AudioFile>& file, bool limiterOn,
                                        double gainDb, double leadSeconds,
                                        std::function<void()> completion) {
    if (mIsArmed) {
        return ArmResult::Refused;
    }
    const AudioFormat format = file->processingFormat();
    if (!mConnectedFormat || mConnectedFormat->sampleRate != format.sampleRate ||
        mConnectedFormat->channels != format.channels) {
        return ArmResult::Refused;
    }
    PlayerNode& active = activePlayer();
    const auto nodeNow = active.lastRenderTime();
    // Before the render thread takes up a seek's stretch, the clock is the old stretch's: the
    // armed track would be timed to end the wrong one.
    if (!nodeNow || !active.hasTakenSchedule()) {
        return ArmResult::NotYet;
    }
    const auto playerNow = active.playerTimeForNodeTime(*nodeNow);
    const double rate = mConnectedFormat->sampleRate;
    if (!playerNow || rate <= 0) {
        return ArmResult::NotYet;
    }
    const double remaining = static_cast<double>(mActiveEndFrame - *playerNow) / rate;
    if (!(leadSeconds <= remaining)) {
        return ArmResult::Refused;
    }
    const auto endNode = active.nodeTimeForPlayerTime(mActiveEndFrame);
    if (!endNode) {
        return ArmResult::NotYet;
    }
    idlePlayer().stop();
    idleStage().apply(limiterOn, gainDb);
    idleStage().resetLimiter();
    const double activeLatency = activeStage().limiterLatency();
    const double idleLatency = idleStage().limiterLatency();
    const auto offset = static_cast<int64_t>(std::llround(rate * (activeLatency - idleLatency)));
    idlePlayer().schedule(file, 0, file->length(), std::move(completion));
    idlePlayer().playAt(*endNode + offset);
    mArmedEndFrame = file->length();
    mIsArmed = true;
    return ArmResult::Armed;
}

bool PlayerDecks::armedHasStarted(int64_t heardDelayFrames) const noexcept {
    if (!mIsArmed) {
        return false;
    }
    const PlayerNode& idle = mPlayers[1 - mActiveIndex];
    const auto t = idle.lastRenderTime();
    if (!t) {
        return false;
    }
    const auto p = idle.playerTimeForNodeTime(*t);
    return p && *p > std::max<int64_t>(heardDelayFrames, 0);
}

void PlayerDecks::promote() {
    if (!mIsArmed) {
        return;
    }
    activePlayer().stop();
    mActiveIndex = 1 - mActiveIndex;
    mActiveEndFrame = mArmedEndFrame;
    mIsArmed = false;
}

void PlayerDecks::disarm() {
    if (!mIsArmed) {
        return;
    }
    idlePlayer().stop();
    mIsArmed = false;
}

void PlayerDecks::stopAll() {
    mPlayers[0].stop();
    mPlayers[1].stop();
    mIsArmed = false;
}

void PlayerDecks::setActiveGain(bool limiterOn, double gainDb) noexcept {
    activeStage().apply(limiterOn, gainDb);
}

} // namespace vorrata
