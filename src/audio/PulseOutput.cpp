/*
 * Connects an `AudioEngine` to a PulseAudio stream. `start` opens the stream with the static
 * `render` as its callback and the engine's address as the untyped context, so the stream pulls
 * its samples straight from the engine. Changes reported by the playback are passed on to
 * `mConfigurationChanged`.
 */
#include "audio/PulseOutput.h"

#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "lib/dbus/ThreadPriority.h"

namespace vorrata {

PulseOutput::PulseOutput(int targetLatencyMs)
    : mTargetLatencyMs(targetLatencyMs), mPlayback("Vorrata") {
    // Looks at `mConfigurationChanged` when the event comes, so a callback set after construction
    // is still used and an empty one is skipped.
    mPlayback.setChangeHandler([this] {
        if (mConfigurationChanged) {
            mConfigurationChanged();
        }
    });
}

void PulseOutput::render(void* engine, float* interleaved, int frames) noexcept {
    static_cast<AudioEngine*>(engine)->render(interleaved, frames);
}

void PulseOutput::start(AudioEngine& engine, int sampleRate) {
    // The address passed here comes back as `render`'s first argument; its cast relies on that
    // being an `AudioEngine*`.
    mPlayback.open(sampleRate, AudioEngine::kOutputChannels, mTargetLatencyMs, &PulseOutput::render,
                   &engine);
    if (!mPriorityAsked) {
        // The loop thread lives as long as the output: asked once, said once.
        mPriorityAsked = true;
        const PriorityOutcome outcome =
            raiseToRealtime(mPlayback.loopThreadId(), kRenderPriority, kRenderNice);
        switch (outcome.level) {
        case PriorityLevel::Realtime:
            log("PulseOutput", "render thread at real-time priority (" + outcome.how + ")");
            break;
        case PriorityLevel::Raised:
            log("PulseOutput", "render thread at raised priority (" + outcome.how + ")");
            break;
        case PriorityLevel::Normal:
            log("PulseOutput", "render thread at normal priority: " + outcome.how);
            break;
        }
    }
}

void PulseOutput::stop() noexcept {
    mPlayback.close();
}

} // namespace vorrata
