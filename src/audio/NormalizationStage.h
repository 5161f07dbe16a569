#pragma once

#include "audio/AudioFormat.h"
#include "audio/PeakLimiter.h"

#include <atomic>
#include <optional>

namespace vorrata {

class AudioEngine;
class PlayerNode;

/**
 * The normalisation chain of one deck: a gain stage, a peak limiter and a trim.
 *
 * With the limiter on, the signal meets the limiter 1 dB hotter than the wanted gain and
 * the trim takes 1 dB back after it, so the net gain is as asked and peaks stay at or below
 * -1 dBFS (the limiter's ceiling is 0 dBFS). With the limiter off the limiter is bypassed:
 * pure pass-through with no latency.
 *
 * `attach`, `connect`, `apply`, `resetLimiter` and the readers run on the main thread (the
 * values cross to the render thread through atomics); `process` runs on the render thread.
 */
class NormalizationStage {
public:
    /** Headroom taken before the limiter and given back by the trim, in dB. */
    static constexpr double kLimiterHeadroomDb = 1.0;
    /** 10^(-1/20): the trim volume while the limiter is on. */
    static constexpr float kLimiterTrim = 0.8912509f;
    static constexpr double kMinGainDb = -96.0;
    static constexpr double kMaxGainDb = 24.0;

    /** A stage at 0 dB with the limiter bypassed and the trim at 1.0. */
    NormalizationStage() = default;
    NormalizationStage(const NormalizationStage&) = delete;
    NormalizationStage& operator=(const NormalizationStage&) = delete;

    /** Remembers the engine the chain belongs to (it does not own it). */
    void attach(AudioEngine& engine) noexcept { mEngine = &engine; }

    /** The engine of `attach`, or none. */
    [[nodiscard]] AudioEngine* engine() const noexcept { return mEngine; }

    /**
     * Connects `source` → gain → limiter → trim → the engine's mix at `format`: stops the
     * engine when it runs and prepares the chain. Nothing when the stage has no engine.
     */
    void connect(PlayerNode& source, const std::optional<AudioFormat>& format);

    /**
     * Sets the gain (non-finite counts as 0 dB; clamped to -96 ... 24 dB after adding the
     * headroom when the limiter is on), the limiter and the trim. Never throws.
     */
    void apply(bool limiterOn, double gainDb) noexcept;

    /** Clears the limiter's gain reduction and delay line before the next chunk. */
    void resetLimiter() noexcept { mResetPending.store(true, std::memory_order_release); }

    /** Seconds of delay the limiter adds: 0 when bypassed. Never throws. */
    [[nodiscard]] double limiterLatency() const noexcept;

    /** The gain stage's gain in dB as last applied. */
    [[nodiscard]] float gainDb() const noexcept { return mGainDb.load(); }
    [[nodiscard]] bool isLimiterBypassed() const noexcept { return mBypassed.load(); }
    [[nodiscard]] float trimVolume() const noexcept { return mTrim.load(); }

    /** Sizes the limiter for `format`. Main thread, while the engine is stopped. */
    void prepare(const AudioFormat& format);

    /** Applies gain, limiter and trim to `frames` interleaved frames in place. Render thread. */
    void process(float* samples, int frames) noexcept;

private:
    AudioEngine* mEngine = nullptr;
    std::atomic<float> mGainDb{0.0f};
    std::atomic<float> mTrim{1.0f};
    std::atomic<bool> mBypassed{true};
    std::atomic<bool> mResetPending{false};
    int mChannels = 2;
    double mSampleRate = 48000;
    PeakLimiter mLimiter;     // render thread after prepare
    bool mLimiterRan = false; // render thread: the limiter processed the previous chunk
};

} // namespace vorrata
