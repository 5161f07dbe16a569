#pragma once

#include "media/AudioFileMetadata.h"

namespace vorrata {

/**
 * The tag reader: tags through the tag-format parsers (ID3v2, MP4 ilst, FLAC Vorbis
 * comments and pictures, WAV chunks), or the container's generic tags for any other format
 * (ADTS AAC, ...); bit rate and sample rate from the container's first audio stream, and
 * the duration playback has (AudioStreamReader's exact frame count). Which source wins for
 * each field is MetadataLookup's. Stateless.
 */
class AVAudioMetadataReader final : public AudioMetadataReading {
public:
    /**
     * The metadata of the audio file at `path`, opened read-only. Throws AudioMetadataError
     * when it is no regular file (a FIFO is never waited on), the container cannot be opened,
     * holds no audio stream or no frames of it, or a tag format the file claims cannot be
     * parsed.
     * Any thread; reads of different files may run at once.
     */
    [[nodiscard]] AudioFileMetadata read(const std::filesystem::path& path) const override;

    /** As read; the stamp is that of the file this read opened. */
    [[nodiscard]] AudioFileMetadata readStamped(const std::filesystem::path& path,
                                                FileStamp& stamp) const override;
};

} // namespace vorrata
