#pragma once

#include <filesystem>
#include <vector>

namespace vorrata {
class AudioFile;
}

namespace vorrata::test {

/**
 * The file decoded by the ffmpeg program to interleaved float with `channels` channels at
 * its own rate: an oracle independent of our reader. Throws std::runtime_error on failure.
 */
std::vector<float> referenceDecode(const std::filesystem::path& file, int channels);

/** All of `file` decoded by our own reader from frame 0, interleaved. */
std::vector<float> decodeAll(AudioFile& file);

/** Reads a file of raw little-endian floats. Throws std::runtime_error when unreadable. */
std::vector<float> readRawFloats(const std::filesystem::path& file);

} // namespace vorrata::test
