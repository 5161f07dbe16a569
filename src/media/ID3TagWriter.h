#pragma once

#include "media/AudioTagWriting.h"
#include "media/TagRewrite.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorrata {

/**
 * Writes tags into an MP3 file as an ID3v2.4 tag at its start. Frames of an old v2.2, v2.3
 * or v2.4 tag that the write does not replace are kept in their order (v2.3 frames converted
 * to v2.4 sizes and flags, v2.2 frames to their v2.4 ids, a v2.2 picture given a MIME type);
 * a v2.2 frame with no v2.4 form is dropped and logged ("[ID3TagWriter] dropped ID3v2.2
 * frame ID of PATH: it has no ID3v2.4 form"). A replaced v2.3 or v2.4 text frame whose text
 * already reads as what the write puts there is kept as it stands ("3/10" for track 3). The
 * audio and anything after it are copied unchanged. Stateless.
 */
class ID3TagWriter final : public AudioTagWriting {
public:
    /** See AudioTagWriting::write; throws malformedFile("bad id3 size") and the like. */
    void write(const TagFields& fields, const std::filesystem::path& path) const override;

    /**
     * The format step: the new file from the old bytes. Throws TagWriteError(malformedFile)
     * before anything is written. Any thread.
     */
    [[nodiscard]] static RewritePlan plan(const ByteSource& source, const TagFields& fields);

    /** The frame ids this write replaces (the dated year frames of v2.3 included). */
    [[nodiscard]] static std::set<std::string> replacedFrameIDs(const TagFields& fields);

    /** A replaced text frame of the old tag: its text and the frame in its v2.4 form. */
    struct ReplacedFrame {
        std::string text;  // UTF-8, up to the first terminator
        std::string frame; // kept as it is when `text` reads as the new value
    };

    /** The old frames worth keeping, re-encoded as v2.4, and where the audio begins. */
    struct ExistingFrames {
        std::string frames;
        uint64_t audioStart = 0;
        std::vector<std::string> droppedFrames; // ids of v2.2 frames with no v2.4 form
        // The first readable frame of each replaced text frame id of a v2.3 or v2.4 tag.
        std::map<std::string, ReplacedFrame> replaced;
    };
    /** Reads the old tag. Throws malformedFile("bad id3 size"). Any thread. */
    [[nodiscard]] static ExistingFrames existingFrames(const ByteSource& source,
                                                       const std::set<std::string>& replaced);

    /** One v2.4 frame: id, synch-safe body size, the two flag bytes, the body. */
    [[nodiscard]] static std::string frame(std::string_view id, std::string_view body,
                                           uint8_t statusFlags = 0, uint8_t formatFlags = 0);

    /**
     * The frames built from `fields`, in fixed order; where `old` holds a frame of the same id
     * whose text reads as the value (readsAs), that frame, and a changed track or disc number
     * keeps its old total. Any worker thread.
     */
    [[nodiscard]] static std::string
    newFrames(const TagFields& fields, const std::map<std::string, ReplacedFrame>& old = {});

private:
    /** plan() with the old tag already read. */
    [[nodiscard]] static RewritePlan planWith(const ByteSource& source, ExistingFrames old,
                                              const TagFields& fields);
};

} // namespace vorrata
