#pragma once

#include "audio/SampleRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorrata {

class AudioEngine;

/** One buffer of a render: `channels` interleaved float channels, `byteSize` bytes. */
struct AudioBuffer {
    int channels = 0;
    uint32_t byteSize = 0;
    const float* data = nullptr;
};

/**
 * Listens at the very end of the graph (after the master volume) and keeps what was
 * rendered, mixed down to mono, in a `SampleRing`, so the meter can show what the listener
 * hears now. `process` runs on the render thread and only mixes into a preallocated scratch
 * buffer and copies; `attach` and `latestSamples` run on the main thread.
 */
class MeterTap {
public:
    static constexpr int64_t kRingCapacity = 32768;
    static constexpr int kScratchCapacity = 4096;

    MeterTap();
    MeterTap(const MeterTap&) = delete;
    MeterTap& operator=(const MeterTap&) = delete;

    /**
     * Registers the tap as `engine`'s render observer, once; a failed registration is
     * logged and retried by the next call. The tap must outlive the engine's rendering.
     */
    void attach(AudioEngine& engine);

    [[nodiscard]] bool isAttached() const noexcept { return mAttached; }

    /** Mixes one render (`buffers` of `frames` frames) into the ring. Render thread. */
    void process(const AudioBuffer* buffers, int bufferCount, int frames, bool silence) noexcept;

    /**
     * The `count` newest samples centred on the one leaving the device now (`latency`
     * seconds at `sampleRate` behind the newest), or none when not available.
     */
    [[nodiscard]] std::optional<std::vector<float>> latestSamples(int count, double latency,
                                                                  double sampleRate) const;
    /**
     * The same samples into `out` (resized to `count`, so a buffer kept between calls is
     * reused); false when not available, with `out` left unspecified.
     */
    bool latestSamples(int count, double latency, double sampleRate, std::vector<float>& out) const;

    [[nodiscard]] const SampleRing& ring() const noexcept { return mRing; }
    [[nodiscard]] int64_t renderFrames() const noexcept { return mRenderFrames.load(); }

private:
    static void renderNotify(void* tap, const float* interleaved, int channels,
                             int frames) noexcept;

    SampleRing mRing{kRingCapacity};
    std::atomic<int64_t> mRenderFrames{512};
    bool mAttached = false;
    std::unique_ptr<float[]> mScratch; // render thread only
};

} // namespace vorrata
