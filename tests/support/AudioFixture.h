#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vorrata::test {

/**
 * What a test audio file holds. Files are made at test time with ffmpeg, so no audio is
 * committed. Build one with the named setters:
 *   AudioSpec().format("mp3").seconds(2.5).tag("title", "Señal")
 */
struct AudioSpec {
    std::string mFormat = "flac"; // file extension: flac, mp3, m4a, aac, wav
    std::string mCodec;           // ffmpeg encoder; empty picks the usual one for the format
    double mSeconds = 1.0;
    int mSampleRate = 44100;
    int mChannels = 2;
    double mToneHz = 440.0;  // a sine at this frequency; 0 makes silence
    double mAmplitude = 0.5; // linear peak of the sine
    int mBitrateKbps = 0;    // lossy encoders only; 0 keeps ffmpeg's default
    std::vector<std::pair<std::string, std::string>> mTags; // ffmpeg metadata keys
    bool mCover = false; // embed a small JPEG front cover (flac, mp3, m4a)

    AudioSpec& format(std::string value) {
        mFormat = std::move(value);
        return *this;
    }
    AudioSpec& codec(std::string value) {
        mCodec = std::move(value);
        return *this;
    }
    AudioSpec& seconds(double value) {
        mSeconds = value;
        return *this;
    }
    AudioSpec& sampleRate(int value) {
        mSampleRate = value;
        return *this;
    }
    AudioSpec& channels(int value) {
        mChannels = value;
        return *this;
    }
    AudioSpec& tone(double hz, double amplitude = 0.5) {
        mToneHz = hz;
        mAmplitude = amplitude;
        return *this;
    }
    AudioSpec& bitrate(int kbps) {
        mBitrateKbps = kbps;
        return *this;
    }
    AudioSpec& tag(std::string key, std::string value) {
        mTags.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    AudioSpec& cover(bool value = true) {
        mCover = value;
        return *this;
    }
};

/**
 * Makes `<folder>/<stem>.<format>` as `audio` says and returns its path.
 * Throws std::runtime_error with ffmpeg's output when ffmpeg fails or is missing.
 */
std::filesystem::path makeAudioFile(const std::filesystem::path& folder, const std::string& stem,
                                    const AudioSpec& audio = {});

/**
 * Runs ffmpeg quietly with `arguments` and the output `path`, which it overwrites; returns
 * `path`. Throws std::runtime_error as makeAudioFile does.
 */
std::filesystem::path runFfmpeg(const std::filesystem::path& path,
                                std::vector<std::string> arguments);

/**
 * Makes `<folder>/<name>` with ffmpeg's `codec` arguments: `seconds` of noise whose first half
 * is near silence, so that a variable-rate encoder spends few bits there and a length estimated
 * from the opening bit rate is far off. Throws std::runtime_error as makeAudioFile does.
 */
std::filesystem::path makeQuietThenLoud(const std::filesystem::path& folder,
                                        const std::string& name, double seconds,
                                        const std::vector<std::string>& codec);

} // namespace vorrata::test
