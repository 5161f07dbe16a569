#include "audio/PulseOutput.h"

#include "audio/AudioEngine.h"

namespace vorrata {

PulseOutput::PulseOutput(int targetLatencyMs)
    : mTargetLatencyMs(targetLatencyMs), mPlayback("Vorrata") {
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
    mPlayback.open(sampleRate, AudioEngine::kOutputChannels, mTargetLatencyMs, &PulseOutput::render,
                   &engine);
}

void PulseOutput::stop() noexcept {
    mPlayback.close();
}

} // namespace vorrata
