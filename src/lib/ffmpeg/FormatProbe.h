#pragma once

#include "lib/ffmpeg/FfmpegError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {

/** What the container says about a file's first audio stream, and its generic tags. */
struct AudioStreamFacts {
    /** Seconds of audio; 0 when the container does not know. Always finite. */
    double durationSeconds = 0;
    /** Whether the file has an audio stream at all. */
    bool hasAudio = false;
    /** The stream's average bit rate in bits per second; 0 when not stated. */
    int64_t bitRate = 0;
    /** The stream's sample rate in hertz; absent without an audio stream. */
    std::optional<int64_t> sampleRate;
    /** The container's tags (generic keys such as "title", "album_artist"), in its order. */
    std::vector<std::pair<std::string, std::string>> tags;
};

/**
 * Opens the file with libavformat, reads its stream information and closes it again.
 * Decodes nothing beyond what stream detection needs.
 * Throws FfmpegError when the file cannot be opened or holds no readable stream.
 * Any thread; calls for different files may run at once.
 */
[[nodiscard]] AudioStreamFacts probeAudioFile(const std::filesystem::path& path);

} // namespace vorrata
