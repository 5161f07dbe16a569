#pragma once

#include "media/AudioTagWriting.h"
#include "media/TagRewrite.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Writes tags into a FLAC file: a new Vorbis comment block (the managed keys from the
 * fields, every other old comment kept), a new PICTURE block when artwork is given, padding
 * dropped; STREAMINFO, every other block and all audio frames copied byte for byte.
 * Stateless.
 */
class FLACTagWriter final : public AudioTagWriting {
public:
    /** See AudioTagWriting::write; throws malformedFile("not flac") and the like. */
    void write(const TagFields& fields, const std::filesystem::path& path) const override;

    /**
     * The format step: the new file from the old bytes. Throws TagWriteError(malformedFile)
     * before anything is written. Any worker thread.
     */
    [[nodiscard]] static RewritePlan plan(const ByteSource& source, const TagFields& fields);

    /**
     * The complete Vorbis comment block (header included, last-block flag clear): the old
     * comments to keep, raw and in order, then the managed keys from `fields`, LYRICS falling
     * back to `oldLyrics`. Throws malformedFile("block too large") past 16 MiB.
     */
    [[nodiscard]] static std::string
    vorbisCommentBlock(const TagFields& fields, const std::optional<std::string>& oldLyrics,
                       const std::vector<std::string>& keptComments = {});

    /** The complete front-cover PICTURE block (header included, last-block flag clear). */
    [[nodiscard]] static std::string pictureBlock(std::string_view artwork);

    /** The value of the first LYRICS comment (key in any case) of an old comment body. */
    [[nodiscard]] static std::optional<std::string> existingLyrics(std::string_view body);

    /** The old comments, raw "KEY=value" bytes, whose keys the writer does not manage. */
    [[nodiscard]] static std::vector<std::string> unmanagedComments(std::string_view body);
};

} // namespace vorrata
