/*
 * Decodes a file buffer by buffer into a single meter, which carries its filter state and block
 * energies across buffers, so the result covers the whole track. A failed open and a stop request
 * become the exceptions defined here, while a read error leaves as thrown. Reader, buffer and
 * meter are locals of each call.
 */
#include "audio/LoudnessFileMeasurer.h"

#include "lib/ffmpeg/AudioStreamReader.h"
#include "lib/ffmpeg/FfmpegError.h"

#include <memory>
#include <optional>
#include <vector>

namespace vorrata {
namespace {

// About 90 ms at 44.1 kHz: short enough that a cancelled measurement stops promptly, long
// enough that the per-buffer overhead vanishes next to decoding.
constexpr size_t kBufferFrames = 4096;
constexpr int kMeterChannels = 2;

} // namespace

LoudnessMeasureError::LoudnessMeasureError(Case errorCase)
    : std::runtime_error("unreadable audio file"), mCase(errorCase) {}

LoudnessMeasureCancelled::LoudnessMeasureCancelled()
    : std::runtime_error("loudness measurement cancelled") {}

LoudnessResult LoudnessFileMeasurer::measure(const std::filesystem::path& path,
                                             std::stop_token stop) {
    if (stop.stop_requested()) {
        throw LoudnessMeasureCancelled();
    }
    std::unique_ptr<AudioStreamReader> reader;
    try {
        reader = AudioStreamReader::open(path.string());
    } catch (const FfmpegError&) {
        throw LoudnessMeasureError(LoudnessMeasureError::Case::Unreadable);
    }
    // LoudnessMeter aborts the process on a rate that isn't positive, so such a file must fail
    // here.
    if (reader->sampleRate() <= 0) {
        throw LoudnessMeasureError(LoudnessMeasureError::Case::Unreadable);
    }
    const auto sourceChannels = static_cast<size_t>(reader->channels());
    // Sized for stereo even when the source is mono: 4096 samples read widen in place to 8192.
    std::vector<float> buffer(kBufferFrames * kMeterChannels);
    std::optional<LoudnessMeter> meter;
    while (true) {
        if (stop.stop_requested()) {
            throw LoudnessMeasureCancelled();
        }
        const size_t frames = reader->read(buffer.data(), kBufferFrames);
        if (frames == 0) {
            break;
        }
        if (sourceChannels == 1) {
            // Backwards, so each mono sample is read before its stereo pair overwrites it.
            for (size_t i = frames; i-- > 0;) {
                // With 3 frames, sample 2 fills slots 4 and 5, then sample 1 fills 2 and 3.
                buffer[2 * i] = buffer[2 * i + 1] = buffer[i];
            }
        }
        if (!meter) {
            meter.emplace(reader->sampleRate(), kMeterChannels);
        }
        // The meter counts samples, not frames.
        meter->process(buffer.data(), frames * kMeterChannels);
    }
    return meter ? meter->result() : LoudnessResult{};
}

} // namespace vorrata
