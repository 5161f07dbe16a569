#pragma once

#include "audio/AudioFormat.h"
#include "lib/ffmpeg/AudioStreamReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace vorrata {

/**
 * An opened audio file: its processing format, its exact length in frames and a decoder.
 * The length is what decoding from frame 0 delivers, with encoder delay and padding
 * trimmed, so files of one album join without a gap or an overlap. Mono stays one
 * channel here; the engine plays it on both output channels at full level.
 *
 * `read` and `seek` are for one thread at a time; `openReader` gives a deck's decoder
 * thread its own reader. The format and length may be read from any thread.
 */
class AudioFile {
public:
    /**
     * Opens and measures `path` (a file without an exact count in its container is scanned
     * once). Throws FfmpegError when it cannot be opened or holds no decodable audio.
     * Any thread.
     */
    [[nodiscard]] static std::shared_ptr<AudioFile> open(const std::filesystem::path& path);

    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return mPath; }

    /** Sample rate and channel count (1 or 2) of the decoded samples. Never throws. */
    [[nodiscard]] AudioFormat processingFormat() const noexcept { return mFormat; }

    /** Exact number of frames the file decodes to. Never throws. */
    [[nodiscard]] int64_t length() const noexcept { return mLength; }

    /** Moves this file's own reader to `frame` (clamped). Throws FfmpegError. */
    void seek(int64_t frame);

    /**
     * Decodes up to `frames` interleaved frames into `out` from this file's own reader;
     * returns the frames written, 0 at the end. Throws FfmpegError on a read error.
     */
    size_t read(float* out, size_t frames);

    /**
     * A new independent reader at frame 0 sharing the measured layout (no second scan).
     * Throws FfmpegError when the file can no longer be opened. Any thread.
     */
    [[nodiscard]] std::unique_ptr<AudioStreamReader> openReader() const;

private:
    AudioFile(std::filesystem::path path, std::unique_ptr<AudioStreamReader> reader);

    std::filesystem::path mPath;
    std::unique_ptr<AudioStreamReader> mReader;
    AudioFormat mFormat;
    int64_t mLength = 0;
};

} // namespace vorrata
