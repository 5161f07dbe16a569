/*
 * Applies a deck's gain, peak limiting and trim in place to each rendered chunk. apply publishes
 * the settings through atomics that process loads once per chunk, while prepare must have set the
 * channel count and sized the limiter for the format first.
 */
#include "audio/NormalizationStage.h"

#include "audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace vorrata {

void NormalizationStage::connect(PlayerNode& source, const std::optional<AudioFormat>& format) {
    if (!mEngine) {
        return;
    }
    mEngine->connectChain(source, *this, format);
}

void NormalizationStage::apply(bool limiterOn, double gainDb) noexcept {
    const double g = std::isfinite(gainDb) ? gainDb : 0.0;
    // A wanted -6 dB enters the limiter at -5 dB, and the trim brings it back to -6. The clamp
    // acts on the raised value.
    const double stage = limiterOn ? g + kLimiterHeadroomDb : g;
    mGainDb.store(static_cast<float>(std::clamp(stage, kMinGainDb, kMaxGainDb)));
    mBypassed.store(!limiterOn);
    mTrim.store(limiterOn ? kLimiterTrim : 1.0f);
}

double NormalizationStage::limiterLatency() const noexcept {
    if (mBypassed.load()) {
        return 0.0;
    }
    return mLimiter.latencyFrames() / mSampleRate;
}

void NormalizationStage::prepare(const AudioFormat& format) {
    mChannels = format.channels;
    mSampleRate = format.sampleRate;
    mLimiter.prepare(format.sampleRate, format.channels);
    mLimiterRan = false;
}

void NormalizationStage::process(float* samples, int frames) noexcept {
    const size_t count = static_cast<size_t>(frames) * mChannels;
    const float gain = std::pow(10.0f, mGainDb.load(std::memory_order_relaxed) / 20.0f);
    const bool bypassed = mBypassed.load(std::memory_order_relaxed);
    // The exchange stands first so that a pending request is consumed on every chunk, even a
    // bypassed one.
    if (mResetPending.exchange(false, std::memory_order_acq_rel) || (!bypassed && !mLimiterRan)) {
        // A limiter coming out of bypass must not replay the audio it held back then.
        mLimiter.reset();
    }
    // 0 dB gives a factor of exactly 1, so the loop is skipped.
    if (gain != 1.0f) {
        for (size_t i = 0; i < count; ++i) {
            samples[i] *= gain;
        }
    }
    if (bypassed) {
        mLimiterRan = false;
        return;
    }
    mLimiter.process(samples, frames);
    mLimiterRan = true;
    const float trim = mTrim.load(std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i) {
        samples[i] *= trim;
    }
}

} // namespace vorrata
