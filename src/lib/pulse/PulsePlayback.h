#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace vorrata {

/** A PulseAudio call failed; carries PulseAudio's error code and text. */
class PulseError : public std::runtime_error {
public:
    PulseError(const std::string& what, int code);
    [[nodiscard]] int code() const noexcept { return mCode; }

private:
    int mCode;
};

/**
 * A float32 playback stream on the PulseAudio server (PipeWire desktops serve it too),
 * through the asynchronous API on a threaded main loop ("pulse-mainloop").
 *
 * The stream pulls: on the main loop's thread it calls the render callback for as many
 * frames as the server asks for, up to the buffer asked for at `open`. That callback is the
 * real-time path and must not allocate, lock, log or wait. Latency is taken from the
 * server's timing info.
 *
 * `open`, `close`, `flush` on one controlling thread; `latencySeconds` on any thread.
 */
class PulsePlayback {
public:
    using RenderCallback = void (*)(void* context, float* interleaved, int frames) noexcept;

    /** Connects to the server named by the environment (PULSE_SERVER) or the default. */
    explicit PulsePlayback(std::string applicationName);
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback&) = delete;
    PulsePlayback& operator=(const PulsePlayback&) = delete;

    /**
     * Opens and starts a stream of `channels` float channels at `sampleRate` with about
     * `targetLatencyMs` of buffer. Throws PulseError when the server cannot be reached or
     * refuses the stream.
     */
    void open(int sampleRate, int channels, int targetLatencyMs, RenderCallback render,
              void* context);

    /** Stops and closes the stream; afterwards the callback is never called. Never throws. */
    void close() noexcept;

    /** Drops the audio the server holds but has not played. Never throws. */
    void flush() noexcept;

    /** The stream's latency as the server last reported it. Never throws. */
    [[nodiscard]] double latencySeconds() const noexcept { return mLatency.load(); }

    /** The kernel thread id of the main loop's thread, which renders. Never throws. */
    [[nodiscard]] pid_t loopThreadId() const noexcept { return mLoopThread; }

    /** How often the server ran out of this stream's audio while playing. Any thread. */
    [[nodiscard]] int64_t underflows() const noexcept { return mUnderflows.load(); }

    /**
     * Called on the main loop's thread when the stream was moved to another device,
     * suspended, or the server went away. Set before `open`.
     */
    void setChangeHandler(std::function<void()> handler) { mChanged = std::move(handler); }

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onChanged(pa_stream* stream, void* self);
    static void onUnderflow(pa_stream* stream, void* self);

    void connectLocked();

    std::string mName;
    pa_threaded_mainloop* mLoop = nullptr;
    pa_context* mContext = nullptr;
    pa_stream* mStream = nullptr;
    RenderCallback mRender = nullptr;
    void* mRenderContext = nullptr;
    int mChannels = 2;
    int mSampleRate = 48000;
    std::atomic<double> mLatency{0.0};
    std::atomic<int64_t> mUnderflows{0};
    pid_t mLoopThread = 0;
    std::function<void()> mChanged;
};

} // namespace vorrata
