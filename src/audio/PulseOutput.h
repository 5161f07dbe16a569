#pragma once

#include "audio/AudioOutput.h"
#include "lib/pulse/PulsePlayback.h"

namespace vorrata {

/**
 * The engine's desktop output: a PulseAudio float32 stereo stream rendered on PulseAudio's
 * main loop thread, at real-time priority where the system allows it.
 *
 * It keeps about 300 ms queued, so that a busy desktop (a build, an indexer) can keep the
 * render thread from running for a good part of that without the listener hearing a gap.
 * The cost is latency: the player follows what is heard through `latencySeconds` (the
 * server's figure), and a skip or seek flushes what is queued so it is heard at once.
 * Main thread, but `latencySeconds` and `underflows` on any thread.
 */
class PulseOutput : public AudioOutput {
public:
    static constexpr int kTargetLatencyMs = 300;
    /** Real-time priority asked for the render thread (rtkit grants up to 20 by default). */
    static constexpr int kRenderPriority = 5;
    /** The nice value the render thread falls back to without real-time scheduling. */
    static constexpr int kRenderNice = -11;

    /** An output asking the server for `targetLatencyMs` of buffer. */
    explicit PulseOutput(int targetLatencyMs = kTargetLatencyMs);

    /** Throws PulseError when the server cannot be reached or refuses the stream. */
    void start(AudioEngine& engine, int sampleRate) override;
    void stop() noexcept override;
    void flush() noexcept override { mPlayback.flush(); }
    [[nodiscard]] double latencySeconds() const noexcept override {
        return mPlayback.latencySeconds();
    }
    /** Times the server ran out of audio while playing (a gap the listener heard). Any thread. */
    [[nodiscard]] int64_t underflows() const noexcept { return mPlayback.underflows(); }

private:
    static void render(void* engine, float* interleaved, int frames) noexcept;

    int mTargetLatencyMs;
    PulsePlayback mPlayback;
    bool mPriorityAsked = false;
};

} // namespace vorrata
