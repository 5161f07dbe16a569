#pragma once

#include <functional>

namespace vorrata {

class AudioEngine;

/**
 * Where the engine's mix goes. An output calls `AudioEngine::render` for interleaved stereo
 * float frames, from its own real-time thread (PulseAudio) or from the caller's thread when
 * it renders on demand (offline, WAV file). Its methods are called on the main thread
 * unless they say otherwise.
 */
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    /**
     * Starts rendering `engine` at `sampleRate` (two channels). Throws the output's error
     * when the device cannot be opened.
     */
    virtual void start(AudioEngine& engine, int sampleRate) = 0;

    /** Stops; when it returns no render call runs or will run. Never throws. */
    virtual void stop() noexcept = 0;

    /** Drops audio rendered but not yet heard, so a skip is heard at once. Never throws. */
    virtual void flush() noexcept {}

    /** Seconds between a frame being rendered and being heard. Any thread. Never throws. */
    [[nodiscard]] virtual double latencySeconds() const noexcept { return 0; }

    /**
     * True when `render` runs only on the thread that asks for it (offline outputs): the
     * engine then applies node changes at once instead of handing them to a render thread.
     */
    [[nodiscard]] virtual bool rendersOnCallerThread() const noexcept { return false; }

    /**
     * The output calls `handler` on one of its threads when the device's configuration
     * changed underneath it (moved, suspended, server lost). Set before `start`.
     */
    void setConfigurationChangeHandler(std::function<void()> handler) {
        mConfigurationChanged = std::move(handler);
    }

protected:
    std::function<void()> mConfigurationChanged;
};

} // namespace vorrata
