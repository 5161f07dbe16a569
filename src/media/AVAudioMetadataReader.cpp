#include "media/AVAudioMetadataReader.h"

#include "base/FileTime.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "media/FileTagItems.h"
#include "media/MetadataLookup.h"

namespace vorrata {

AudioFileMetadata AVAudioMetadataReader::read(const std::filesystem::path& path) const {
    AudioStreamFacts facts;
    try {
        facts = probeAudioFile(path);
    } catch (const FormatProbeError& error) {
        throw AudioMetadataError(error.what());
    }
    auto items = readFileTagItems(path);
    AudioFileMetadata metadata =
        MetadataLookup::tagFields(items ? *items : containerTagItems(facts.tags));

    // A duration too large for 64 bits is no duration anyone can play; treat it as unknown.
    metadata.durationMs = roundedToInteger(facts.durationSeconds * 1000.0).value_or(0);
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
