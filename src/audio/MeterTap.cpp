/*
 * Folds each render to mono and keeps it in a ring, from which a meter can read the stretch around
 * what is being heard. The engine's notify callback wraps its interleaved samples in one buffer
 * and passes it to process, which averages the channels and writes the ring in scratch-sized
 * chunks. The render size stored afterwards links the two sides: latestSamples uses it, together
 * with the latency, to decide how far behind the newest sample to look.
 */
#include "audio/MeterTap.h"

#include "audio/AudioEngine.h"
#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vorrata {

MeterTap::MeterTap() : mScratch(std::make_unique<float[]>(kScratchCapacity)) {
    std::fill_n(mScratch.get(), kScratchCapacity, 0.0f);
}

void MeterTap::attach(AudioEngine& engine) {
    if (mAttached) {
        return;
    }
    if (!engine.addRenderNotify(&MeterTap::renderNotify, this)) {
        log("MeterTap", "adding the render notify failed: no free observer slot");
        return;
    }
    mAttached = true;
}

void MeterTap::renderNotify(void* tap, const float* interleaved, int channels,
                            int frames) noexcept {
    // A negative frame count gives byte size 0 instead of wrapping to a huge unsigned value;
    // process then drops the render.
    AudioBuffer buffer{channels,
                       static_cast<uint32_t>(sizeof(float) * channels * std::max(frames, 0)),
                       interleaved};
    static_cast<MeterTap*>(tap)->process(&buffer, 1, frames, false);
}

void MeterTap::process(const AudioBuffer* buffers, int bufferCount, int frames,
                       bool silence) noexcept {
    if (frames <= 0 || bufferCount <= 0) {
        return;
    }
    float* scratch = mScratch.get();
    const auto needed = static_cast<uint64_t>(frames) * sizeof(float);
    // Silence is written as real zeros without reading the buffers, so the ring position keeps
    // advancing with the render.
    if (silence) {
        std::fill_n(scratch, kScratchCapacity, 0.0f);
        for (int done = 0; done < frames; done += kScratchCapacity) {
            mRing.write(scratch, std::min(kScratchCapacity, frames - done));
        }
        mRenderFrames.store(frames);
        return;
    }
    if (bufferCount == 1) {
        const AudioBuffer& b = buffers[0];
        if (!b.data) {
            return;
        }
        const int ch = b.channels == 0 ? 1 : b.channels;
        // A buffer too short for its frames drops the whole render, leaving the ring and the
        // stored render size unchanged.
        if (b.byteSize < needed * ch) {
            return;
        }
        if (ch == 1) {
            mRing.write(b.data, frames);
        } else {
            const float scale = 1.0f / static_cast<float>(ch);
            for (int done = 0; done < frames; done += kScratchCapacity) {
                const int chunk = std::min(kScratchCapacity, frames - done);
                const float* in = b.data + static_cast<size_t>(done) * ch;
                for (int f = 0; f < chunk; ++f) {
                    // At least two channels exist in this branch; stereo samples 0.5 and 0.25 are
                    // stored as 0.375.
                    float sum = in[f * ch] + in[f * ch + 1];
                    for (int c = 2; c < ch; ++c) {
                        sum += in[f * ch + c];
                    }
                    scratch[f] = sum * scale;
                }
                mRing.write(scratch, chunk);
            }
        }
        mRenderFrames.store(frames);
        return;
    }
    // All buffers are checked before the first write, so a bad one cannot leave half a render in
    // the ring.
    for (int i = 0; i < bufferCount; ++i) {
        if (!buffers[i].data || buffers[i].byteSize < needed) {
            return;
        }
    }
    const float scale = 1.0f / static_cast<float>(bufferCount);
    for (int done = 0; done < frames; done += kScratchCapacity) {
        const int chunk = std::min(kScratchCapacity, frames - done);
        for (int f = 0; f < chunk; ++f) {
            float sum = buffers[0].data[done + f] + buffers[1].data[done + f];
            for (int i = 2; i < bufferCount; ++i) {
                sum += buffers[i].data[done + f];
            }
            scratch[f] = sum * scale;
        }
        mRing.write(scratch, chunk);
    }
    mRenderFrames.store(frames);
}

std::optional<std::vector<float>> MeterTap::latestSamples(int count, double latency,
                                                          double sampleRate) const {
    std::vector<float> out;
    if (!latestSamples(count, latency, sampleRate, out)) {
        return std::nullopt;
    }
    return out;
}

bool MeterTap::latestSamples(int count, double latency, double sampleRate,
                             std::vector<float>& out) const {
    const int64_t w = mRing.written();
    const int64_t back = (3 * mRenderFrames.load()) / 2;
    const double lagFrames = std::max(latency, 0.0) * sampleRate;
    // The negated comparison also catches NaN, and it must precede the cast, which is undefined
    // for values outside int64_t.
    if (!(lagFrames < static_cast<double>(std::numeric_limits<int64_t>::max() / 4))) {
        // Not a state user input can reach: the latency and rate come from the engine.
        log("MeterTap", "latency times sample rate out of range");
        std::abort();
    }
    const auto lat = static_cast<int64_t>(lagFrames);
    // With 48000 written, renders of 512, latency 0.25 s at 48000 Hz and count 2048, the centre is
    // 48000 - 768 - 12000 = 35232 and the end 36256. At latency 0 the end would be 48256, so it is
    // capped at 48000.
    const int64_t centre = w - back - lat;
    const int64_t end = std::min(w, centre + count / 2);
    return mRing.read(end, count, out);
}

} // namespace vorrata
