/*
 * Rewrites the tags of an MP4 file by rebuilding its moov atom in memory and planning a new file
 * around it, with the other top-level atoms copied from the source in their old order. The rebuild
 * goes down through moov, udta, meta and ilst, copying what it does not replace and creating the
 * levels that are missing. The change in moov size is known only once the rebuild is done, so the
 * chunk offsets in the sample tables are shifted afterwards, in place. Structure the code cannot
 * handle ends in throwMalformed while the plan is still being made.
 */
#include "media/MP4TagWriter.h"

#include "media/ArtworkImage.h"
#include "media/ByteOrder.h"
#include "media/MP4Nesting.h"
#include "media/TagText.h"
#include "media/TagWriteError.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace vorrata {
namespace {

// The largest size a 32-bit atom header can state. The 64-bit form is not written, so a bigger
// atom is refused.
constexpr uint64_t kMaxAtom = 0xFFFFFFFFull;
// 256 MiB, that is 268435456 bytes.
constexpr uint64_t kMaxMoovInMemory = 256ull << 20;

// Item types are four Latin-1 characters; 0xA9 is the copyright sign.
const std::string kName = "\xA9nam";
// The literal is split because a hex escape takes in every hex digit that follows: the A of ART
// would become part of the escape. The same holds for the a of "alb" and the d and a of "day",
// while "nam" starts with no hex digit and needs no split.
const std::string kArtist = "\xA9"
                            "ART";
const std::string kAlbum = "\xA9"
                           "alb";
const std::string kAlbumArtist = "aART";
const std::string kComposer = "\xA9wrt";
const std::string kGenre = "\xA9gen";
const std::string kDay = "\xA9"
                         "day";
const std::string kTrack = "trkn";
const std::string kDisc = "disk";
const std::string kLyrics = "\xA9lyr";
const std::string kCover = "covr";

// The types whose children are looked for 8 bytes after the start, or 12 for meta. Callers use
// this to refuse such an atom when it has a 16-byte header, so a type that the rebuild or the
// offset walk newly descends into belongs here too.
bool isContainer(std::string_view type) {
    return type == "moov" || type == "udta" || type == "meta" || type == "ilst" || type == "trak" ||
           type == "mdia" || type == "minf" || type == "stbl";
}

// `atom` includes its own header, and `offset` counts from its first byte. The returned positions
// are relative to `atom` as well, so they must be sliced from that same string.
std::vector<MP4TagWriter::Atom> childrenOf(std::string_view atom, uint64_t offset) {
    MemoryByteSource source(atom);
    auto children = MP4TagWriter::parseAtoms(source, offset, atom.size());
    for (const auto& child : children) {
        // Children are read after an 8-byte header; a 64-bit container would be misread.
        if (child.headerSize != 8 && isContainer(child.type)) {
            throwMalformed("64-bit container");
        }
    }
    return children;
}

// Returns a view into `bytes`, which must outlive it.
std::string_view slice(std::string_view bytes, const MP4TagWriter::Atom& atom) {
    return bytes.substr(static_cast<size_t>(atom.start),
                        static_cast<size_t>(atom.end - atom.start));
}

// A child copied unchanged, except that a size of 0 ("to the end of the container") is made
// explicit: once the writer appends after it, it would otherwise swallow the new atoms.
std::string copyChild(std::string_view bytes, const MP4TagWriter::Atom& atom) {
    std::string child(slice(bytes, atom));
    if (bytes::be32(child, 0) == 0) {
        if (child.size() > kMaxAtom) {
            throwMalformed("atom too large");
        }
        bytes::putBe32(child, 0, static_cast<uint32_t>(child.size()));
    }
    return child;
}

// The value is preceded by the 8-byte header, a 4-byte data type and 4 zero bytes, so it begins at
// byte 16, where itemText looks for it.
std::string dataAtom(uint32_t dataType, std::string_view value) {
    std::string payload;
    bytes::appendBe32(payload, dataType);
    bytes::appendBe32(payload, 0);
    payload += value;
    return MP4TagWriter::makeAtom("data", payload);
}

// The number lies in bytes 2 and 3, the total in bytes 4 and 5, both big-endian, and the rest is
// zero: 3 of 10 gives 00 00 00 03 00 0A 00 00. Values outside the field are clamped, so 70000 is
// stored as 65535 and -1 as 0.
std::string numberPair(int64_t number, int64_t total = 0) {
    auto clamp = [](int64_t n) { return static_cast<uint16_t>(std::clamp<int64_t>(n, 0, 65535)); };
    std::string value(8, '\0');
    bytes::putBe16(value, 2, clamp(number));
    bytes::putBe16(value, 4, clamp(total));
    return value;
}

// The value an item holds, as text: its first data atom's bytes, and for a number pair the
// number and any total as "3/10". Nothing when it has no data atom, or its atoms are damaged
// (the item is then replaced, as it always was).
std::optional<std::string> itemText(std::string_view item, bool pair) {
    if (item.size() < 8) {
        return std::nullopt;
    }
    std::vector<MP4TagWriter::Atom> children;
    try {
        children = childrenOf(item, 8);
    } catch (const TagWriteError&) {
        return std::nullopt;
    }
    for (const auto& child : children) {
        // 16 bytes is a data atom with an empty value; a shorter one lacks part of its fixed
        // fields and is passed over for the next.
        if (child.type != "data" || child.end - child.start < 16) {
            continue;
        }
        const std::string_view value = slice(item, child).substr(16);
        if (!pair) {
            return std::string(value);
        }
        // The total ends at byte 6, so a shorter pair cannot be read and counts as no stored
        // value.
        if (value.size() < 6) {
            return std::nullopt;
        }
        std::string text = decimalText(bytes::be16(value, 2));
        // A total of 0 means none was given, so the text is then "3" and not "3/0".
        if (const uint16_t total = bytes::be16(value, 4); total != 0) {
            text += "/" + decimalText(total);
        }
        return text;
    }
    return std::nullopt;
}

// Used where no meta exists. The handler is put before the ilst, and the four leading zero bytes
// are the version and flags that rebuildMeta later expects at offset 8.
std::string newMeta(const TagFields& fields) {
    std::string payload(4, '\0');
    payload += MP4TagWriter::handlerAtom();
    payload += MP4TagWriter::makeAtom("ilst", MP4TagWriter::newItems(fields));
    return MP4TagWriter::makeAtom("meta", payload);
}

// Copies a container's children, rebuilding each child of `rebuiltType` and appending a new
// one when there was none; `prefix` is what precedes the children (meta's version and flags).
template <typename Rebuild, typename MakeMissing>
std::string rebuildContainer(std::string_view container, uint64_t childrenStart, std::string prefix,
                             std::string_view rebuiltType, Rebuild rebuild, MakeMissing makeMissing,
                             const TagFields& fields) {
    std::string payload = std::move(prefix);
    bool found = false;
    for (const auto& child : childrenOf(container, childrenStart)) {
        // Each child of this type is rebuilt, not just the first, so a moov with two udta atoms
        // gets the new tags in both.
        if (child.type == rebuiltType) {
            payload += rebuild(slice(container, child), fields);
            found = true;
        } else {
            payload += copyChild(container, child);
        }
    }
    if (!found) {
        payload += makeMissing();
    }
    // The type is taken over from the old header, while makeAtom works out the size from the new
    // payload.
    return MP4TagWriter::makeAtom(container.substr(4, 4), payload);
}

// `depth` is that of the atoms between `start` and `end`; the moov's children are at 2.
void walkSampleTables(std::string& moov, uint64_t start, uint64_t end, int64_t change,
                      uint64_t movedFrom, int depth) {
    // A range with no room for an atom header passes even beyond the limit, so an empty container
    // at depth 64 is accepted. The check bounds the recursion, and with it the stack.
    if (depth > MP4Nesting::kMaxDepth && end - start >= 8) {
        throwMalformed("atoms nested too deep");
    }
    uint64_t pos = start;
    // No underflow here: an atom's length is checked against end - pos before pos moves, so pos
    // stays at or below end.
    while (end - pos >= 8) {
        const uint32_t size32 = bytes::be32(moov, static_cast<size_t>(pos));
        const std::string type = moov.substr(static_cast<size_t>(pos + 4), 4);
        uint64_t length = size32;
        uint64_t header = 8;
        if (size32 == 1) {
            if (end - pos < 16) {
                throwMalformed("bad 64-bit atom size");
            }
            length = bytes::be64(moov, static_cast<size_t>(pos + 8));
            header = 16;
        } else if (size32 == 0) {
            // copyChild makes a zero size explicit only in the children of the containers that
            // were rebuilt. Atoms deeper inside a trak are copied as they were and may still have
            // one.
            length = end - pos;
        }
        if (length < 8 || length > end - pos) {
            throwMalformed("atom size out of bounds in moov");
        }
        const uint64_t atomEnd = pos + length;
        const bool table = type == "stco" || type == "co64";
        if (header != 8 && (table || isContainer(type))) {
            throwMalformed("64-bit container");
        }
        // These four types lead down to the chunk offset tables. The udta is not entered, so tag
        // bytes that happen to look like a table are left alone.
        if (type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            walkSampleTables(moov, pos + 8, atomEnd, change, movedFrom, depth + 1);
        } else if (table && length >= 16) {
            // Both tables hold version and flags at byte 8, the entry count at byte 12 and the
            // entries from byte 16; they differ in the entry width.
            const uint64_t entrySize = type == "stco" ? 4 : 8;
            const uint32_t count = bytes::be32(moov, static_cast<size_t>(pos + 12));
            uint64_t at = pos + 16;
            // The count comes from the file, so the loop also stops at the end of the atom and
            // cannot touch the bytes of the next one.
            for (uint32_t i = 0; i < count && at + entrySize <= atomEnd; ++i, at += entrySize) {
                const auto where = static_cast<size_t>(at);
                const uint64_t offset =
                    entrySize == 4 ? bytes::be32(moov, where) : bytes::be64(moov, where);
                // `movedFrom` is a position in the old file, as the offsets still are at this
                // point. Data in front of it does not move.
                if (offset < movedFrom) {
                    continue;
                }
                // The offset moves by `change`; it must still fit its field.
                const uint64_t limit =
                    entrySize == 4 ? 0xFFFFFFFFull : std::numeric_limits<uint64_t>::max();
                // The size of the change without its sign. Unsigned subtraction wraps, so -100
                // becomes 100.
                const uint64_t step =
                    change >= 0 ? static_cast<uint64_t>(change) : 0 - static_cast<uint64_t>(change);
                // Compared before adding, so the sum itself cannot wrap. With a 4-byte entry of
                // 4294967290 and a change of +10, the highest offset allowed is 4294967285, and
                // the file is refused; the table is not widened to co64.
                if (change >= 0 ? offset > limit - step : offset < step) {
                    throwMalformed("chunk offset overflow");
                }
                const uint64_t moved = change >= 0 ? offset + static_cast<uint64_t>(change)
                                                   : offset - static_cast<uint64_t>(-change);
                if (entrySize == 4) {
                    bytes::putBe32(moov, where, static_cast<uint32_t>(moved));
                } else {
                    bytes::putBe64(moov, where, moved);
                }
            }
        }
        pos = atomEnd;
    }
}

} // namespace

// Lists the atoms lying side by side between `start` and `end`, without descending. A size of 0
// runs to `end`, and fewer than 8 leftover bytes end the list without an error. A `start` beyond
// `end` gives an empty list.
std::vector<MP4TagWriter::Atom> MP4TagWriter::parseAtoms(const ByteSource& source, uint64_t start,
                                                         uint64_t end) {
    std::vector<Atom> atoms;
    uint64_t pos = start;
    while (end >= pos && end - pos >= 8) {
        const std::string header = source.read(pos, 8);
        const uint32_t size32 = bytes::be32(header, 0);
        uint64_t length = size32;
        uint64_t headerSize = 8;
        if (size32 == 0) {
            length = end - pos;
        } else if (size32 == 1) {
            if (end - pos < 16) {
                throwMalformed("bad 64-bit atom size");
            }
            length = bytes::be64(source.read(pos + 8, 8), 0);
            headerSize = 16;
        }
        // The lower bound also makes the loop advance: a 64-bit length of 0 would otherwise leave
        // pos where it is for ever.
        if (length < headerSize || length > end - pos) {
            throwMalformed("atom size out of bounds");
        }
        atoms.push_back(Atom{header.substr(4, 4), pos, pos + length, headerSize});
        pos += length;
    }
    return atoms;
}

// The first nine types are replaced whatever the fields hold, so an item whose field is not among
// the written ones disappears from the file. Lyrics and cover stay untouched unless the fields
// replace them.
std::set<std::string> MP4TagWriter::replacedItemTypes(const TagFields& fields) {
    std::set<std::string> types{kName,  kArtist, kAlbum, kAlbumArtist, kComposer,
                                kGenre, kDay,    kTrack, kDisc};
    if (fields.replacesLyrics()) {
        types.insert(kLyrics);
    }
    if (fields.replacesArtwork()) {
        types.insert(kCover);
    }
    return types;
}

std::string MP4TagWriter::makeAtom(std::string_view type, std::string_view payload) {
    if (payload.size() + 8 > kMaxAtom) {
        throwMalformed("atom too large");
    }
    std::string atom;
    atom.reserve(payload.size() + 8);
    bytes::appendBe32(atom, static_cast<uint32_t>(payload.size() + 8));
    atom += type;
    atom += payload;
    return atom;
}

std::string MP4TagWriter::handlerAtom() {
    std::string payload(8, '\0'); // version and flags, pre-defined
    payload += "mdir";
    payload += "appl";
    payload.append(9, '\0'); // two reserved words and the empty name
    return makeAtom("hdlr", payload);
}

std::string MP4TagWriter::newItems(const TagFields& fields,
                                   const std::map<std::string, std::string>& old) {
    // Indexed by the numeric value of `written.field`, so the order must match that of
    // ReplacedField.
    const std::array<const std::string*, 9> types{
        &kName, &kArtist, &kAlbum, &kAlbumArtist, &kComposer, &kGenre, &kDay, &kTrack, &kDisc};
    std::string items;
    for (const auto& written : writtenFields(fields)) {
        const std::string& type = *types[static_cast<size_t>(written.field)];
        const bool pair = written.field == ReplacedField::TrackNumber ||
                          written.field == ReplacedField::DiscNumber;
        const auto found = old.find(type);
        const auto stored =
            found == old.end() ? std::nullopt : itemText(found->second, pair);
        // An item that already reads as the wanted value is kept byte for byte, with whatever else
        // it contains.
        if (stored && readsAs(written, *stored)) {
            items += found->second;
            continue;
        }
        // Carries the old total into the new pair: where "3/10" is stored and the number becomes
        // 4, the item written is 4 of 10.
        const int64_t total = stored ? numberTotal(*stored).value_or(0) : 0;
        items += makeAtom(type, pair ? dataAtom(0, numberPair(written.number, total))
                                     : dataAtom(1, written.text));
    }
    if (fields.replacesLyrics()) {
        items += makeAtom(kLyrics, dataAtom(1, *fields.lyrics));
    }
    if (fields.replacesArtwork()) {
        ArtworkImage image = ArtworkImage::prepare(*fields.artwork);
        items += makeAtom(kCover, dataAtom(image.isPng ? 14 : 13, image.bytes));
    }
    return items;
}

std::string MP4TagWriter::rebuildIlst(std::string_view ilst, const TagFields& fields) {
    const auto replaced = replacedItemTypes(fields);
    std::string payload;
    std::map<std::string, std::string> old;
    for (const auto& item : childrenOf(ilst, 8)) {
        if (replaced.count(item.type) == 0) {
            payload += copyChild(ilst, item);
        } else {
            // The first item of a type is the one newItems compares with; later duplicates are
            // dropped, since try_emplace does not overwrite.
            old.try_emplace(item.type, copyChild(ilst, item));
        }
    }
    // The new items follow the kept ones, so replaced items move to the end of the list.
    payload += newItems(fields, old);
    return makeAtom("ilst", payload);
}

std::string MP4TagWriter::rebuildMeta(std::string_view meta, const TagFields& fields) {
    // The 8-byte header and the 4 bytes of version and flags must be there before they can be
    // copied and the children read from byte 12.
    if (meta.size() < 12) {
        throwMalformed("short meta");
    }
    // Version and flags stay as they were; an existing meta gets no handler added.
    return rebuildContainer(
        meta, 12, std::string(meta.substr(8, 4)), "ilst", &rebuildIlst,
        [&] { return makeAtom("ilst", newItems(fields)); }, fields);
}

std::string MP4TagWriter::rebuildUdta(std::string_view udta, const TagFields& fields) {
    return rebuildContainer(
        udta, 8, {}, "meta", &rebuildMeta, [&] { return newMeta(fields); }, fields);
}

std::string MP4TagWriter::rebuildMoov(std::string_view moov, const TagFields& fields) {
    return rebuildContainer(
        moov, 8, {}, "udta", &rebuildUdta, [&] { return makeAtom("udta", newMeta(fields)); },
        fields);
}

// Starts at 8, just past the moov's own header. Entries are overwritten at their own width, so the
// moov keeps its length and `change` remains true.
void MP4TagWriter::fixChunkOffsets(std::string& moov, int64_t change, uint64_t movedFrom) {
    walkSampleTables(moov, 8, moov.size(), change, movedFrom, 2);
}

RewritePlan MP4TagWriter::plan(const ByteSource& source, const TagFields& fields) {
    const auto top = parseAtoms(source, 0, source.size());
    const Atom* moov = nullptr;
    for (const auto& atom : top) {
        // Fragments carry their own offsets, which this writer does not rewrite.
        if (atom.type == "moof" || atom.type == "sidx") {
            throwMalformed("fragmented mp4");
        }
        if (moov == nullptr && atom.type == "moov") {
            moov = &atom;
        }
    }
    if (moov == nullptr) {
        throwMalformed("no moov");
    }
    if (moov->headerSize != 8) {
        throwMalformed("64-bit container");
    }
    // The moov is held in memory; real ones are a few MiB even for hours of audio.
    if (moov->end - moov->start > kMaxMoovInMemory) {
        throwMalformed("moov too large");
    }
    const std::string oldMoov =
        source.read(moov->start, static_cast<size_t>(moov->end - moov->start));
    std::string newMoov = rebuildMoov(oldMoov, fields);
    const int64_t change =
        static_cast<int64_t>(newMoov.size()) - static_cast<int64_t>(oldMoov.size());
    // For a moov at 1000 to 5000 that grows by 100 bytes, an offset of 6000 becomes 6100, while
    // one of 40 stays as it is.
    if (change != 0) {
        // Only what lies after the old moov moves; media data in front of it stays put.
        fixChunkOffsets(newMoov, change, moov->end);
    }

    RewritePlan plan;
    for (const auto& atom : top) {
        // Compared by address, so the atom replaced is exactly the one found above; `top` must not
        // be changed while `moov` points into it.
        if (&atom == moov) {
            plan.append(std::move(newMoov));
        } else {
            plan.appendSource(atom.start, atom.end - atom.start);
        }
    }
    return plan;
}

void MP4TagWriter::write(const TagFields& fields, const std::filesystem::path& path) const {
    rewriteTagFile(path, ".m4a", fields, &MP4TagWriter::plan);
}

} // namespace vorrata
