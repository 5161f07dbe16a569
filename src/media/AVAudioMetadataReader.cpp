// Reading one file: the container probe gives sample rate and the stated bit rate (and
// generic tags for formats without a tag parser here), the audio stream reader the length; the tag
// parsers turn each tag format into a list of items in file order; MetadataLookup then applies the
// same source-by-source rules to every format.
#include "media/AVAudioMetadataReader.h"

#include "base/FileTime.h"
#include "lib/ffmpeg/AudioStreamReader.h"
#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "media/FileTagItems.h"
#include "media/MetadataLookup.h"

namespace vorrata {
namespace {

// The length playback has: the decoder's exact frame count, delay and padding trimmed, to the
// nearest millisecond. A file that decodes to nothing is no song.
int64_t playableMilliseconds(const std::filesystem::path& path) {
    AudioStreamLength length;
    try {
        length = AudioStreamReader::measure(path.string());
    } catch (const FfmpegError& error) {
        throw AudioMetadataError(error.what());
    }
    if (length.sampleRate <= 0) {
        throw AudioMetadataError("no sample rate in " + path.string());
    }
    return (length.frames * 1000 + length.sampleRate / 2) / length.sampleRate;
}

} // namespace

AudioFileMetadata AVAudioMetadataReader::read(const std::filesystem::path& path) const {
    AudioStreamFacts facts;
    try {
        facts = probeAudioFile(path);
    } catch (const FfmpegError& error) {
        throw AudioMetadataError(error.what());
    }
    auto items = readFileTagItems(path);
    AudioFileMetadata metadata =
        MetadataLookup::tagFields(items ? *items : containerTagItems(facts.tags));

    metadata.durationMs = playableMilliseconds(path);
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
