/*
 * Plays sound that a render callback produces, through PulseAudio's asynchronous API and a main
 * loop on its own thread. Opening connects to the server if needed, creates a stream and waits
 * until it is ready; from then on the loop thread asks for samples, and the render callback writes
 * them straight into the stream's buffer. The loop's lock guards the context and the stream. A
 * waiting opener gives up that lock while it sleeps, and the state callbacks wake it to look at
 * the state again. Moves, suspensions and a lost connection are passed on through mChanged.
 */
#include "lib/pulse/PulsePlayback.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorrata {

namespace {

// Holds the threaded main loop's lock for a scope.
class LoopLock {
public:
    // Not for the loop thread: callbacks run there with the lock already held, and PulseAudio
    // forbids taking it from them. So mRender and mChanged must not call open, close or flush.
    explicit LoopLock(pa_threaded_mainloop* loop) : mLoop(loop) {
        pa_threaded_mainloop_lock(mLoop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(mLoop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* mLoop;
};

} // namespace

PulseError::PulseError(const std::string& what, int code)
    : std::runtime_error(what + ": " + pa_strerror(code)), mCode(code) {}

PulsePlayback::PulsePlayback(std::string applicationName) : mName(std::move(applicationName)) {
    mLoop = pa_threaded_mainloop_new();
    if (!mLoop) {
        throw PulseError("cannot create the PulseAudio main loop", PA_ERR_INTERNAL);
    }
    pa_threaded_mainloop_set_name(mLoop, "pulse-mainloop");
    if (pa_threaded_mainloop_start(mLoop) < 0) {
        // The destructor does not run when a constructor throws, so the loop is freed by hand.
        pa_threaded_mainloop_free(mLoop);
        throw PulseError("cannot start the PulseAudio main loop", PA_ERR_INTERNAL);
    }
    // Learn the loop thread's id from the thread itself, so its priority can be raised
    // from here rather than on the render path.
    LoopLock lock(mLoop);
    // The callback cannot run before the wait below releases the lock, so its signal is not
    // missed.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(mLoop),
        [](pa_mainloop_api*, void* self) {
            auto* me = static_cast<PulsePlayback*>(self);
            me->mLoopThread = static_cast<pid_t>(::syscall(SYS_gettid));
            pa_threaded_mainloop_signal(me->mLoop, 0);
        },
        this);
    // A wake-up may have another cause, so the id itself is tested; no Linux thread has the id 0.
    while (mLoopThread == 0) {
        pa_threaded_mainloop_wait(mLoop);
    }
}

// The stream goes before the context it belongs to, and both before the loop. The inner scope
// drops the lock ahead of the stop, which waits for the loop thread and would hang if that thread
// still needed the lock.
PulsePlayback::~PulsePlayback() {
    close();
    {
        LoopLock lock(mLoop);
        if (mContext) {
            pa_context_set_state_callback(mContext, nullptr, nullptr);
            pa_context_disconnect(mContext);
            pa_context_unref(mContext);
            mContext = nullptr;
        }
    }
    pa_threaded_mainloop_stop(mLoop);
    pa_threaded_mainloop_free(mLoop);
}

void PulsePlayback::onContextState(pa_context* context, void* self) {
    auto* me = static_cast<PulsePlayback*>(self);
    pa_context_state_t state = pa_context_get_state(context);
    // A failure is reported only while a stream exists. During connectLocked there is none, and
    // the signal below lets its wait loop see the state and throw.
    if (state == PA_CONTEXT_FAILED && me->mStream && me->mChanged) {
        me->mChanged();
    }
    pa_threaded_mainloop_signal(me->mLoop, 0);
}

void PulsePlayback::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulsePlayback*>(self)->mLoop, 0);
}

// Serves both the moved and the suspended callback; PulseAudio calls the latter on resuming as
// well.
void PulsePlayback::onChanged(pa_stream*, void* self) {
    auto* me = static_cast<PulsePlayback*>(self);
    if (me->mChanged) {
        me->mChanged();
    }
}

void PulsePlayback::onUnderflow(pa_stream*, void* self) {
    // Relaxed is enough for a bare count that orders no other data.
    static_cast<PulsePlayback*>(self)->mUnderflows.fetch_add(1, std::memory_order_relaxed);
}

// Fills the request in whole frames. In stereo a frame is 8 bytes, so a request of 20 bytes writes
// 2 frames, and the 4 bytes left over end the loop.
void PulsePlayback::onWrite(pa_stream* stream, size_t bytes, void* self) {
    auto* me = static_cast<PulsePlayback*>(self);
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(me->mChannels);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        size_t size = bytes;
        // size goes in as the wish and comes back as the room granted, which may be less or more;
        // hence the min below and the loop around it.
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
            return;
        }
        const size_t frames = std::min(size, bytes) / frameBytes;
        if (frames == 0) {
            // A buffer that was begun but will not be written has to be given back.
            pa_stream_cancel_write(stream);
            return;
        }
        // The callback must fill all the frames, since all are queued whatever it did. It runs
        // with the loop's lock held, so a slow one also holds up open, close and flush.
        me->mRender(me->mRenderContext, static_cast<float*>(data), static_cast<int>(frames));
        pa_stream_write(stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * frameBytes;
    }
    pa_usec_t latency = 0;
    int negative = 0;
    // Fails while no timing data has arrived; the last stored value then stays. Microseconds
    // become seconds, so 150000 is stored as 0.15, and a negative latency counts as 0.
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        me->mLatency.store(negative ? 0.0 : static_cast<double>(latency) / 1e6);
    }
}

// The caller holds the lock, exactly once, because the wait below has to release it. A ready
// context is kept from one open to the next; one in any other state is replaced.
void PulsePlayback::connectLocked() {
    if (mContext && pa_context_get_state(mContext) == PA_CONTEXT_READY) {
        return;
    }
    if (mContext) {
        // The callback goes first, so that dropping the old context does not report a state change
        // to this object.
        pa_context_set_state_callback(mContext, nullptr, nullptr);
        pa_context_disconnect(mContext);
        pa_context_unref(mContext);
    }
    mContext = pa_context_new(pa_threaded_mainloop_get_api(mLoop), mName.c_str());
    if (!mContext) {
        throw PulseError("cannot create a PulseAudio context", PA_ERR_INTERNAL);
    }
    pa_context_set_state_callback(mContext, &PulsePlayback::onContextState, this);
    if (pa_context_connect(mContext, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        throw PulseError("cannot connect to the PulseAudio server", pa_context_errno(mContext));
    }
    while (true) {
        pa_context_state_t state = pa_context_get_state(mContext);
        if (state == PA_CONTEXT_READY) {
            return;
        }
        // After a throw the failed context stays in mContext; the next call replaces it, or the
        // destructor frees it.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            throw PulseError("cannot connect to the PulseAudio server", pa_context_errno(mContext));
        }
        pa_threaded_mainloop_wait(mLoop);
    }
}

void PulsePlayback::open(int sampleRate, int channels, int targetLatencyMs, RenderCallback render,
                         void* context) {
    // Done before taking the lock, as close takes it itself.
    close();
    LoopLock lock(mLoop);
    connectLocked();
    // Set before the stream connects, because onWrite may run on the loop thread as soon as a wait
    // below releases the lock.
    mRender = render;
    mRenderContext = context;
    mChannels = channels;
    mSampleRate = sampleRate;
    pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate),
                              static_cast<uint8_t>(channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT);
    mStream = pa_stream_new(mContext, "Playback", &sampleSpec, &map);
    if (!mStream) {
        throw PulseError("cannot create a PulseAudio stream", pa_context_errno(mContext));
    }
    pa_stream_set_state_callback(mStream, &PulsePlayback::onStreamState, this);
    pa_stream_set_write_callback(mStream, &PulsePlayback::onWrite, this);
    pa_stream_set_moved_callback(mStream, &PulsePlayback::onChanged, this);
    pa_stream_set_suspended_callback(mStream, &PulsePlayback::onChanged, this);
    pa_stream_set_underflow_callback(mStream, &PulsePlayback::onUnderflow, this);
    // The server splits the target between this stream's queue and the device's buffer. The
    // queue rides out a render thread that is kept from running; a flush (skip, seek) drops
    // it at once, and the device's part where the device can rewind.
    pa_buffer_attr attr;
    // The largest value leaves the choice to the server, here and for prebuf; fragsize matters
    // only for recording.
    attr.maxlength = static_cast<uint32_t>(-1);
    // For 200 ms of 48000 Hz stereo this is 9600 frames of 8 bytes, 76800 bytes; minreq is then 50
    // ms, 19200 bytes.
    attr.tlength = static_cast<uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(targetLatencyMs) * 1000, &sampleSpec));
    attr.prebuf = static_cast<uint32_t>(-1);
    // Requests of a quarter of the target keep the device's share small (the server gives
    // it half of what is left after two requests), so most of it is queue a flush drops.
    attr.minreq = static_cast<uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(targetLatencyMs) * 1000 / 4, &sampleSpec));
    attr.fragsize = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(mStream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        int code = pa_context_errno(mContext);
        pa_stream_unref(mStream);
        // Cleared before the throw, since close and onContextState take a set mStream for a live
        // stream.
        mStream = nullptr;
        throw PulseError("cannot open a PulseAudio playback stream", code);
    }
    while (true) {
        pa_stream_state_t state = pa_stream_get_state(mStream);
        if (state == PA_STREAM_READY) {
            // The target serves as the latency until onWrite next stores a measured one.
            mLatency.store(static_cast<double>(targetLatencyMs) / 1000.0);
            return;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            int code = pa_context_errno(mContext);
            pa_stream_set_write_callback(mStream, nullptr, nullptr);
            pa_stream_unref(mStream);
            mStream = nullptr;
            throw PulseError("the PulseAudio server refused the stream", code);
        }
        pa_threaded_mainloop_wait(mLoop);
    }
}

// Does nothing without a stream, so it may be called repeatedly. Under the lock no callback is
// running, and all are removed before the disconnect, so after the return the render context is
// not used again until the next open.
void PulsePlayback::close() noexcept {
    LoopLock lock(mLoop);
    if (!mStream) {
        return;
    }
    pa_stream_set_state_callback(mStream, nullptr, nullptr);
    pa_stream_set_write_callback(mStream, nullptr, nullptr);
    pa_stream_set_moved_callback(mStream, nullptr, nullptr);
    pa_stream_set_suspended_callback(mStream, nullptr, nullptr);
    pa_stream_set_underflow_callback(mStream, nullptr, nullptr);
    pa_stream_disconnect(mStream);
    pa_stream_unref(mStream);
    mStream = nullptr;
}

void PulsePlayback::flush() noexcept {
    LoopLock lock(mLoop);
    if (!mStream || pa_stream_get_state(mStream) != PA_STREAM_READY) {
        return;
    }
    // Only the reference is dropped, not the operation: the flush goes on, and this returns
    // without waiting for the server.
    if (pa_operation* op = pa_stream_flush(mStream, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
}

} // namespace vorrata
