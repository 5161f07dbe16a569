#pragma once

#include "library/TagWriteTargets.h"
#include "media/AudioTagWriting.h"

#include <filesystem>

namespace vorrata {

/**
 * The tag writer the application uses: picks the format writer by the file's extension
 * ("mp3" ID3v2, "m4a" MP4 item list, "flac" Vorbis comments), accepts "wav" and "aac"
 * without touching them, and refuses every other extension. Stateless.
 */
class AudioTagWriter final : public AudioTagWriting {
public:
    /** See AudioTagWriting::write. Throws TagWriteError(unsupportedFormat) for other files. */
    void write(const TagFields& fields, const std::filesystem::path& path) const override;

    /** Whether the lower-cased extension is "mp3", "m4a" or "flac". Any thread. */
    [[nodiscard]] static bool supports(const std::filesystem::path& path);

    /**
     * Whether write() accepts the file without touching it: the lower-cased extension is
     * "wav" or "aac", formats that hold no tags this writer puts in. Any thread.
     */
    [[nodiscard]] static bool leavesUntouched(const std::filesystem::path& path);
};

} // namespace vorrata
