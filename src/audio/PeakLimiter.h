#pragma once

#include <cstdint>
#include <vector>

namespace vorrata {

/**
 * Stereo-linked look-ahead peak limiter whose output never exceeds its ceiling.
 *
 * Each frame needs the gain r = min(1, ceiling / peak of the frame). The limiter delays the
 * audio by L frames (the look-ahead, 5 ms) and applies to a frame the mean of L + 1
 * sliding minimums of r that all include that frame, so the gain is already down when a
 * peak arrives (an attack of L frames, linear) and can never exceed the frame's own r.
 * The gain then recovers with a 100 ms exponential release, which only ever lowers it
 * further; a final clamp absorbs float rounding. Channels are linked: one gain for all,
 * so the stereo image does not move.
 *
 * `prepare` and `latencyFrames` on the main thread while nothing renders; `reset` and
 * `process` on the render thread (they neither allocate, lock nor wait).
 */
class PeakLimiter {
public:
    static constexpr double kLookAheadSeconds = 0.005;
    static constexpr double kReleaseSeconds = 0.1;

    /** Sizes the delay line for `sampleRate` and `channels` and resets. Main thread. */
    void prepare(double sampleRate, int channels, float ceiling = 1.0f);

    /** Look-ahead in frames: the delay the limiter adds. Never throws. */
    [[nodiscard]] int latencyFrames() const noexcept { return mLookAhead; }

    /** Forgets all history: silence in the delay line, no gain reduction. Render thread. */
    void reset() noexcept;

    /** Limits `frames` interleaved frames in place. Render thread. */
    void process(float* samples, int frames) noexcept;

private:
    int mChannels = 2;
    int mLookAhead = 0;
    float mCeiling = 1.0f;
    double mReleaseCoefficient = 0;
    std::vector<float> mDelay; // mLookAhead frames of delayed input, interleaved
    struct Need {
        int64_t position = 0;
        double need = 1;
    };
    std::vector<double> mMins; // last L + 1 sliding minimums, summed into mSum
    std::vector<Need> mDeque;  // ring of the monotonic minimum queue (L + 2 slots)
    int mDequeHead = 0;
    int mDequeSize = 0;
    int64_t mPosition = 0; // frames processed since reset
    double mSum = 0;
    double mEnvelope = 1;
};

} // namespace vorrata
