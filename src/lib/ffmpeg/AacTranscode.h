#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vorrata {

/** A conversion to AAC failed in the pipeline (other faults are FfmpegError). */
class TranscodeError : public std::runtime_error {
public:
    enum class Kind {
        /** The decoder, converter or encoder could not be set up, or the output not started. */
        PipelineSetupFailed,
        /** Decoding, encoding or writing failed part way. */
        WriteFailed,
        /** The source holds no audio stream. */
        NoAudioTrack,
    };

    TranscodeError(Kind kind, const std::string& message, int code = 0)
        : std::runtime_error(message), mKind(kind), mCode(code) {}

    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    /** FFmpeg's negative AVERROR code of the call that failed, or 0 when none tells. */
    [[nodiscard]] int code() const noexcept { return mCode; }
    /** Whether the output's disk was full (or over its quota). */
    [[nodiscard]] bool isDiskFull() const noexcept;

private:
    Kind mKind;
    int mCode;
};

/**
 * Decodes the first audio stream of `source` and writes it to `destination` as AAC-LC in an
 * MPEG-4 audio file (major brand "M4A "), at the source's sample rate and channel count (44.1
 * kHz and 2 channels when the source states none) and `bitrateKbps` × 1000 bits per second.
 * A source that ends before the length it declares, or fails to decode, fails with
 * WriteFailed. On failure `destination` may hold a partial file: removing it is the caller's.
 * Throws TranscodeError, or FfmpegError when the source cannot be opened. Any thread; runs at
 * file speed on the calling thread.
 */
void transcodeToAac(const std::filesystem::path& source, const std::filesystem::path& destination,
                    int64_t bitrateKbps);

} // namespace vorrata
