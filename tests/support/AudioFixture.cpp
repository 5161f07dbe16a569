/*
 * Generates audio files for tests by assembling ffmpeg command lines and handing them to
 * runProcess. makeAudioFile translates an AudioSpec into lavfi inputs, a filter and encoder
 * options, while makeQuietThenLoud builds its own arguments and goes through runFfmpeg. Argument
 * order matters, because ffmpeg applies options to the next input or output named, so the output
 * path is pushed last. A non-zero exit code becomes a std::runtime_error that carries the process
 * output.
 */
#include "support/AudioFixture.h"

#include "support/Process.h"

#include <cstdio>
#include <stdexcept>

namespace vorrata::test {
namespace {

// Fixed notation keeps small values out of exponent form: 0.5 becomes "0.500000".
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

// Consulted only when mCodec is empty, so a format outside this list throws only if the caller
// names no encoder.
std::string defaultCodec(const std::string& format) {
    if (format == "flac")
        return "flac";
    if (format == "mp3")
        return "libmp3lame";
    if (format == "m4a" || format == "aac")
        return "aac";
    if (format == "wav")
        return "pcm_s16le";
    throw std::invalid_argument("makeAudioFile: unknown format " + format);
}

} // namespace

std::filesystem::path makeAudioFile(const std::filesystem::path& folder, const std::string& stem,
                                    const AudioSpec& audio) {
    auto path = folder / (stem + "." + audio.mFormat);
    std::string source;
    if (audio.mToneHz > 0) {
        source = "sine=frequency=" + number(audio.mToneHz) +
                 ":sample_rate=" + std::to_string(audio.mSampleRate) +
                 ":duration=" + number(audio.mSeconds);
    } else {
        // This source has no duration of its own; the -t option below is what ends the file.
        source = "anullsrc=channel_layout=mono:sample_rate=" + std::to_string(audio.mSampleRate);
    }
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                  "-y",     "-f",       "lavfi",        "-i",        source};
    // A cover asked for with wav or aac is dropped silently.
    bool cover = audio.mCover && audio.mFormat != "wav" && audio.mFormat != "aac";
    if (cover) {
        // Must follow the audio source directly: as the second input it gets index 1, which "1:v"
        // below refers to.
        args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=0xE040A0:s=64x64:d=1"});
    }
    // lavfi's sine peaks at 1/8 of full scale.
    std::string filter = audio.mToneHz > 0 ? "volume=" + number(audio.mAmplitude * 8.0) : "anull";
    // With amplitude 0.5 the gain is 4, and 4 times 1/8 gives the 0.5 peak asked for.
    args.insert(args.end(),
                {"-filter:a", filter, "-t", number(audio.mSeconds), "-ac",
                 std::to_string(audio.mChannels), "-ar", std::to_string(audio.mSampleRate), "-map",
                 "0:a", "-c:a", audio.mCodec.empty() ? defaultCodec(audio.mFormat) : audio.mCodec});
    if (audio.mBitrateKbps > 0) {
        args.insert(args.end(), {"-b:a", std::to_string(audio.mBitrateKbps) + "k"});
    }
    // An explicit -map turns off ffmpeg's own stream selection, so the picture needs a mapping
    // too.
    if (cover) {
        args.insert(args.end(), {"-map", "1:v", "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v",
                                 "attached_pic"});
    }
    if (audio.mFormat == "mp3") {
        args.insert(args.end(), {"-id3v2_version", "3"});
    }
    if (audio.mFormat == "aac") {
        args.insert(args.end(), {"-f", "adts"});
    }
    for (const auto& [key, value] : audio.mTags) {
        args.insert(args.end(), {"-metadata", key + "=" + value});
    }
    args.push_back(path.string());
    auto result = runProcess(args);
    if (result.exitCode != 0) {
        throw std::runtime_error("ffmpeg failed for " + path.string() + ": " + result.output);
    }
    return path;
}

std::filesystem::path runFfmpeg(const std::filesystem::path& path,
                                std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    arguments.push_back(path.string());
    auto made = runProcess(arguments);
    if (made.exitCode != 0) {
        throw std::runtime_error(made.output);
    }
    return path;
}

std::filesystem::path makeQuietThenLoud(const std::filesystem::path& folder,
                                        const std::string& name, double seconds,
                                        const std::vector<std::string>& codec) {
    // For 10 seconds, noise of amplitude 0.3 is scaled to 0.0006 until t reaches 5, then passes
    // unchanged. eval=frame is needed because volume otherwise evaluates its expression once, and
    // the quotes keep its commas from splitting the filter chain. The fixed seed repeats the same
    // noise.
    std::vector<std::string> arguments = {
        "-f",  "lavfi",
        "-i",  "anoisesrc=d=" + number(seconds) + ":a=0.3:seed=7",
        "-af", "volume='if(lt(t," + number(seconds / 2) + "),0.002,1)':eval=frame"};
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    return runFfmpeg(folder / name, std::move(arguments));
}

} // namespace vorrata::test
