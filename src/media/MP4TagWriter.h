#pragma once

#include "media/AudioTagWriting.h"
#include "media/TagRewrite.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Writes tags into an MP4 audio file as an item list (moov > udta > meta > ilst). Only the
 * moov atom is rebuilt; items the write does not replace are kept, and so is a replaced item
 * whose value already reads as what the write puts there (a track number and its total); every
 * other atom and the
 * media data are copied unchanged, and chunk offsets that point past the old moov move with
 * the data they point at. Stateless.
 */
class MP4TagWriter final : public AudioTagWriting {
public:
    /** One atom found by parseAtoms: type and byte range [start, end) within the buffer. */
    struct Atom {
        std::string type;
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t headerSize = 8; // 16 for the 64-bit size form
    };

    /** See AudioTagWriting::write; throws malformedFile("no moov") and the like. */
    void write(const TagFields& fields, const std::filesystem::path& path) const override;

    /**
     * The format step: the new file from the old bytes. Throws TagWriteError(malformedFile)
     * before anything is written. Any worker thread.
     */
    [[nodiscard]] static RewritePlan plan(const ByteSource& source, const TagFields& fields);

    /**
     * The atoms between `start` and `end` of `source`. Throws malformedFile("atom size out
     * of bounds") or ("bad 64-bit atom size").
     */
    [[nodiscard]] static std::vector<Atom> parseAtoms(const ByteSource& source, uint64_t start,
                                                      uint64_t end);

    /** The item types this write replaces. */
    [[nodiscard]] static std::set<std::string> replacedItemTypes(const TagFields& fields);

    /** Rebuilders, each from one old atom's bytes (header included) to the new atom. */
    [[nodiscard]] static std::string rebuildMoov(std::string_view moov, const TagFields& fields);
    [[nodiscard]] static std::string rebuildUdta(std::string_view udta, const TagFields& fields);
    [[nodiscard]] static std::string rebuildMeta(std::string_view meta, const TagFields& fields);
    [[nodiscard]] static std::string rebuildIlst(std::string_view ilst, const TagFields& fields);

    /**
     * The new item atoms from `fields`, in fixed order. `old` holds the file's first item of
     * each replaced type: one whose value reads as the new one (readsAs) is put back as it is,
     * and a changed track or disc number keeps its old total.
     */
    [[nodiscard]] static std::string newItems(const TagFields& fields,
                                              const std::map<std::string, std::string>& old = {});

    /** An atom of the 32-bit size form. Throws malformedFile("atom too large") at 4 GiB. */
    [[nodiscard]] static std::string makeAtom(std::string_view type, std::string_view payload);

    /** The 33-byte handler atom of a new meta ("mdir"). */
    [[nodiscard]] static std::string handlerAtom();

    /**
     * Adds `change` to every chunk offset (stco, co64) in `moov` that is at least
     * `movedFrom`. Throws malformedFile when an offset leaves its field's range or the
     * sample tables cannot be walked (atoms nested deeper than MP4Nesting::kMaxDepth
     * included).
     */
    static void fixChunkOffsets(std::string& moov, int64_t change, uint64_t movedFrom);
};

} // namespace vorrata
