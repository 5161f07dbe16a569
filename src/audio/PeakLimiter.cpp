#include "audio/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace vorrata {

void PeakLimiter::prepare(double sampleRate, int channels, float ceiling) {
    mChannels = std::max(1, channels);
    mCeiling = ceiling;
    mLookAhead = std::max(1, static_cast<int>(std::lround(sampleRate * kLookAheadSeconds)));
    mReleaseCoefficient = 1.0 - std::exp(-1.0 / (sampleRate * kReleaseSeconds));
    mDelay.assign(static_cast<size_t>(mLookAhead) * mChannels, 0.0f);
    mMins.assign(mLookAhead + 1, 1.0);
    mDeque.assign(mLookAhead + 2, {});
    reset();
}

void PeakLimiter::reset() noexcept {
    std::fill(mDelay.begin(), mDelay.end(), 0.0f);
    std::fill(mMins.begin(), mMins.end(), 1.0);
    mDequeHead = 0;
    mDequeSize = 0;
    mPosition = 0;
    mSum = static_cast<double>(mLookAhead + 1);
    mEnvelope = 1.0;
}

void PeakLimiter::process(float* samples, int frames) noexcept {
    if (mLookAhead == 0) {
        return; // never prepared: nothing to limit with yet
    }
    const int window = mLookAhead + 1;
    const int queue = static_cast<int>(mDeque.size());
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<size_t>(f) * mChannels;
        float peak = 0;
        for (int c = 0; c < mChannels; ++c) {
            peak = std::max(peak, std::abs(frame[c]));
        }
        const double need = peak > mCeiling ? mCeiling / static_cast<double>(peak) : 1.0;
        const int slot = static_cast<int>(mPosition % window);

        // Sliding minimum of the required gains over the last L + 1 frames: a monotonic
        // queue of (position, gain) whose front is the minimum.
        while (mDequeSize > 0 && mDeque[(mDequeHead + mDequeSize - 1) % queue].need >= need) {
            --mDequeSize;
        }
        mDeque[(mDequeHead + mDequeSize) % queue] = {mPosition, need};
        ++mDequeSize;
        while (mDeque[mDequeHead].position < mPosition - mLookAhead) {
            mDequeHead = (mDequeHead + 1) % queue;
            --mDequeSize;
        }
        const double minimum = mDeque[mDequeHead].need;
        mSum += minimum - mMins[slot];
        mMins[slot] = minimum;

        // The frame leaving the delay line is the one that entered L frames ago; every one of
        // the L + 1 minimums in the sum covers it.
        const double smoothed = std::min(1.0, mSum / window);
        mEnvelope = smoothed < mEnvelope ? smoothed
                                         : mEnvelope + (smoothed - mEnvelope) * mReleaseCoefficient;
        const float gain = static_cast<float>(mEnvelope);
        float* delayed = mDelay.data() + static_cast<size_t>(mPosition % mLookAhead) * mChannels;
        for (int c = 0; c < mChannels; ++c) {
            const float in = frame[c];
            frame[c] = std::clamp(delayed[c] * gain, -mCeiling, mCeiling);
            delayed[c] = in;
        }
        ++mPosition;
    }
}

} // namespace vorrata
