/*
 * Gives tests two decodes of an audio file as float samples: decodeAll goes through AudioFile,
 * referenceDecode through ffmpeg, which writes headerless floats beside the file for readRawFloats
 * to load.
 */
#include "support/ReferenceDecode.h"

#include "audio/AudioFile.h"
#include "support/Process.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vorrata::test {

std::vector<float> readRawFloats(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whole samples only: 10 bytes give 2 floats and the last 2 bytes are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float),
                reinterpret_cast<char*>(samples.data()));
    return samples;
}

std::vector<float> decodeAll(AudioFile& file) {
    // The length counts frames, so 100 frames of 2 channels need 200 floats, while read is asked
    // for 100.
    std::vector<float> samples(static_cast<size_t>(file.length()) *
                               file.processingFormat().channels);
    file.seek(0);
    if (file.read(samples.data(), file.length()) != size_t(file.length())) {
        throw std::runtime_error("short decode of " + file.path().string());
    }
    return samples;
}

std::vector<float> referenceDecode(const std::filesystem::path& file, int channels) {
    auto raw = file;
    // Appends to the whole name, so song.flac gives song.flac.ref.f32; -y overwrites one left by
    // an earlier call.
    raw += ".ref.f32";
    auto r =
        runProcess({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                    file.string(), "-ac", std::to_string(channels), "-f", "f32le", raw.string()});
    if (r.exitCode != 0) {
        throw std::runtime_error("ffmpeg could not decode " + file.string() + ": " + r.output);
    }
    return readRawFloats(raw);
}

} // namespace vorrata::test
