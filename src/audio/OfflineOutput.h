#pragma once

#include "audio/AudioOutput.h"

#include <cstdint>
#include <vector>

namespace vorrata {

/**
 * An output that renders only when asked, on the asking thread: the engine's test vehicle
 * and the base of the WAV-file sink. Before each chunk it waits for the decks' decoders, so
 * what it renders does not depend on how fast the machine is. Latency 0.
 * One thread (the one that owns the engine) uses it.
 */
class OfflineOutput : public AudioOutput {
public:
    static constexpr int kQuantum = 512;

    void start(AudioEngine& engine, int sampleRate) override;
    void stop() noexcept override;
    [[nodiscard]] bool rendersOnCallerThread() const noexcept override { return true; }

    [[nodiscard]] bool isStarted() const noexcept { return mEngine != nullptr; }
    [[nodiscard]] int sampleRate() const noexcept { return mSampleRate; }

    /**
     * Renders `frames` interleaved stereo frames in chunks of 512 and returns them.
     * Throws std::logic_error when the output is not started.
     */
    std::vector<float> render(int64_t frames);

protected:
    /** Sees every rendered chunk (the WAV sink writes it). */
    virtual void rendered(const float* interleaved, int frames) { (void)interleaved, (void)frames; }

private:
    AudioEngine* mEngine = nullptr;
    int mSampleRate = 0;
};

} // namespace vorrata
