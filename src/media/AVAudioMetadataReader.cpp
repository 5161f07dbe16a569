// Reading one file: the container probe gives duration, sample rate and the stated bit
// rate (and generic tags for formats without a tag parser here); the tag parsers turn each
// tag format into a list of items in file order; MetadataLookup then applies the same
// source-by-source rules to every format.
#include "media/AVAudioMetadataReader.h"

#include "base/FileTime.h"
#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "media/FileTagItems.h"
#include "media/MetadataLookup.h"
#include "media/Mp3PlayableLength.h"
#include "media/TagRewrite.h"
#include "media/TagText.h"

namespace vorrata {
namespace {

// The container counts an MP3's encoder delay and padding as audio; the decoder trims them,
// so the stored length is the one playback really has.
std::optional<int64_t> playableMp3Length(const std::filesystem::path& path) {
    if (asciiLower(path.extension().string()) != ".mp3") {
        return std::nullopt;
    }
    try {
        auto length = readMp3PlayableLength(FileByteSource(path));
        if (!length || length->sampleRate <= 0) {
            return std::nullopt;
        }
        return roundedToInteger(static_cast<double>(length->samples) * 1000.0 /
                                static_cast<double>(length->sampleRate));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

AudioFileMetadata AVAudioMetadataReader::read(const std::filesystem::path& path) const {
    checkRegularFile(path);
    AudioStreamFacts facts;
    try {
        facts = probeAudioFile(path);
    } catch (const FfmpegError& error) {
        throw AudioMetadataError(error.what());
    }
    auto items = readFileTagItems(path);
    AudioFileMetadata metadata =
        MetadataLookup::tagFields(items ? *items : containerTagItems(facts.tags));

    // A duration too large for 64 bits is no duration anyone can play; treat it as unknown.
    metadata.durationMs = roundedToInteger(facts.durationSeconds * 1000.0).value_or(0);
    if (auto mp3 = playableMp3Length(path)) {
        metadata.durationMs = *mp3;
    }
    metadata.sampleRate = facts.sampleRate;
    std::optional<int64_t> trackRate;
    if (facts.hasAudio) {
        trackRate = facts.bitRate;
    }
    std::optional<int64_t> size;
    if (auto stamp = readFileStamp(path)) {
        size = stamp->sizeBytes;
    }
    metadata.bitrate = AudioBitrate::resolve(trackRate, size, metadata.durationMs);
    return metadata;
}

} // namespace vorrata
