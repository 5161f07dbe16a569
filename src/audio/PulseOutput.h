#pragma once

#include "audio/AudioOutput.h"
#include "lib/pulse/PulsePlayback.h"

namespace vorrata {

/**
 * The engine's desktop output: a PulseAudio float32 stereo stream with about 40 ms of
 * buffer, rendered on PulseAudio's main loop thread. Flushes on a skip; the latency is the
 * server's. Main thread, but `latencySeconds` on any thread.
 */
class PulseOutput : public AudioOutput {
public:
    static constexpr int kTargetLatencyMs = 40;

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
};

} // namespace vorrata
