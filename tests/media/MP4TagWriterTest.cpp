/*
 * Builds small MP4 files in memory, has MP4TagWriter plan and render new tags for them, and
 * compares the resulting bytes. The helpers come in pairs: some encode chunk offset tables and tag
 * items, another decodes the offsets again from the rewritten file, so a test can check them
 * against where the media data really landed. Refusals are expected from the planning step, before
 * any rendering, and are checked by their error text and mostly by their case too.
 */
#include "media/MP4TagWriter.h"

#include "media/TagWriteError.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::be32;
using test::mp4Atom;

using namespace std::string_literals;

// The payload is four zero bytes, a 32-bit entry count and one 32-bit file offset per entry. Two
// entries make an atom of 8 + 8 + 8 = 24 bytes, whatever the offsets are.
std::string stco(const std::vector<uint32_t>& offsets) {
    std::string payload = "\0\0\0\0"s + be32(offsets.size());
    for (auto offset : offsets) {
        payload += be32(offset);
    }
    return mp4Atom("stco", payload);
}

// Like stco, but each entry takes eight bytes, written as its high half and then its low half.
std::string co64(const std::vector<uint64_t>& offsets) {
    std::string payload = "\0\0\0\0"s + be32(offsets.size());
    for (auto offset : offsets) {
        payload += be32(offset >> 32) + be32(offset & 0xFFFFFFFF);
    }
    return mp4Atom("co64", payload);
}

std::string track(const std::string& table) {
    return mp4Atom(
        "trak",
        mp4Atom("tkhd", std::string(12, '\0')) +
            mp4Atom("mdia", mp4Atom("minf", mp4Atom("stbl", mp4Atom("stsd", "x") + table))));
}

// A text item is an atom wrapping a data atom, whose value follows eight bytes: a 1 in the first
// four, then four zeros. The trkn and disk items below have zeros in all eight.
std::string dataItem(const std::string& type, const std::string& value) {
    return mp4Atom(type, mp4Atom("data", "\0\0\0\x01\0\0\0\0"s + value));
}

const std::string kFtyp = mp4Atom("ftyp", "M4A \0\0\0\0M4A mp42"s);
const std::string kMvhd = mp4Atom("mvhd", std::string(20, '\0'));

// Decodes the first table of the given type, which must be present. Counted from the type name,
// the entry count ends at byte 11 and the entries start at byte 12. Only the lowest count byte is
// read, so a table may have at most 255 entries. The search is for plain text, so the name must
// not turn up earlier in the file.
std::vector<uint64_t> offsetsIn(const std::string& file, const std::string& type) {
    auto pos = file.find(type);
    std::vector<uint64_t> offsets;
    size_t count = static_cast<unsigned char>(file[pos + 11]);
    size_t width = type == "stco" ? 4 : 8;
    for (size_t i = 0; i < count; ++i) {
        uint64_t value = 0;
        for (size_t k = 0; k < width; ++k) {
            value = (value << 8) | static_cast<unsigned char>(file[pos + 12 + i * width + k]);
        }
        offsets.push_back(value);
    }
    return offsets;
}

std::string rewrite(const std::string& old, const TagFields& fields) {
    MemoryByteSource source(old);
    return MP4TagWriter::plan(source, fields).render(source);
}

TEST(MP4TagWriter, ShiftsOnlyChunkOffsetsBehindTheOldMoov) {
    const std::string mdat = mp4Atom("mdat", std::string(64, 'a'));
    // moov first: the media data moves by the growth of moov.
    std::string moov = mp4Atom("moov", kMvhd + track(stco({0, 0})) + track(co64({0})));
    // The offsets depend on the size of moov, which holds them. The table with zeros has the same
    // size as the final one, so it is measured first: 24 bytes of ftyp and 206 of moov put mdat at
    // 230, and its payload at 238.
    size_t mdatStart = kFtyp.size() + moov.size();
    moov = mp4Atom("moov", kMvhd +
                               track(stco({static_cast<uint32_t>(mdatStart + 8),
                                           static_cast<uint32_t>(mdatStart + 40)})) +
                               track(co64({mdatStart + 16})));
    std::string file = rewrite(kFtyp + moov + mdat, TagFields{.title = std::string(1200, 't')});
    auto newMdat = file.find(mdat);
    // Without this stop, a missing mdat would leave npos in the sums and in substr below, which
    // would throw.
    ASSERT_NE(newMdat, std::string::npos);
    EXPECT_EQ(offsetsIn(file, "stco"), (std::vector<uint64_t>{newMdat + 8, newMdat + 40}));
    EXPECT_EQ(offsetsIn(file, "co64"), (std::vector<uint64_t>{newMdat + 16}));
    EXPECT_EQ(file.substr(newMdat), mdat);

    // moov last: nothing moves.
    std::string last =
        mp4Atom("moov", kMvhd + track(stco({static_cast<uint32_t>(kFtyp.size() + 8)})));
    file = rewrite(kFtyp + mdat + last, TagFields{.title = "grows"});
    EXPECT_EQ(offsetsIn(file, "stco"), (std::vector<uint64_t>{kFtyp.size() + 8}));

    // An offset pushed past 32 bits is refused before anything is written.
    std::string high = mp4Atom("moov", kMvhd + track(stco({0xFFFFFFF0u})));
    // This offset leaves room for a growth of 15 before it passes 0xFFFFFFFF; the title alone adds
    // more. It points far beyond the end of this tiny file, and the overflow is still the error
    // reported.
    const std::string highFile = kFtyp + high + mdat;
    MemoryByteSource source(highFile);
    try {
        (void)MP4TagWriter::plan(source, TagFields{.title = "grows by more than 16 bytes"});
        ADD_FAILURE() << "no error";
    } catch (const TagWriteError& error) {
        EXPECT_EQ(error.text(), "chunk offset overflow");
    }
}

// With media data on both sides of moov, only the offsets behind it move; moov-first and
// moov-last files cannot tell this rule from moving all offsets or none.
TEST(MP4TagWriter, ShiftsOffsetsIntoDataBehindMoovAndKeepsThoseBeforeIt) {
    // Different filler bytes keep the two mdat atoms distinguishable when searching the result.
    const std::string before = mp4Atom("mdat", std::string(48, 'b'));
    const std::string after = mp4Atom("mdat", std::string(48, 'a'));
    const uint64_t beforeStart = kFtyp.size();
    auto moovFor = [&](uint64_t afterStart) {
        return mp4Atom("moov", kMvhd +
                                   track(stco({static_cast<uint32_t>(beforeStart + 8),
                                               static_cast<uint32_t>(afterStart + 8)})) +
                                   track(co64({beforeStart + 24, afterStart + 24})));
    };
    // Offset values do not change the size of moov, so a call with 0 is enough to measure it: 24 +
    // 56 + 214 puts the second mdat at 294. The stco entries are then 32 and 302, the co64 entries
    // 48 and 318.
    const uint64_t afterStart = beforeStart + before.size() + moovFor(0).size();
    const std::string old = kFtyp + before + moovFor(afterStart) + after;

    std::string file = rewrite(old, TagFields{.title = std::string(300, 't')});
    const auto newAfter = file.rfind(after);
    ASSERT_NE(newAfter, std::string::npos);
    // Proves that moov grew. If the data had not moved, the offset checks below would also pass
    // for a writer that shifts nothing.
    ASSERT_GT(newAfter, afterStart);
    EXPECT_EQ(file.substr(beforeStart, before.size()), before);
    EXPECT_EQ(offsetsIn(file, "stco"), (std::vector<uint64_t>{beforeStart + 8, newAfter + 8}));
    EXPECT_EQ(offsetsIn(file, "co64"), (std::vector<uint64_t>{beforeStart + 24, newAfter + 24}));
}

// Our own walk of the sample tables recurses once per level; real files nest about ten deep.
TEST(MP4TagWriter, WalksSampleTablesNoDeeperThanTheCap) {
    auto nested = [](int tracks) {
        // The offset is a filler value; this test looks only at whether planning throws.
        std::string inner = stco({100});
        for (int i = 0; i < tracks; ++i) {
            inner = mp4Atom("trak", inner);
        }
        return kFtyp + mp4Atom("moov", kMvhd + inner) + mp4Atom("mdat", std::string(16, 'm'));
    };
    // moov is at depth 1, so 62 tracks put the table at depth 64.
    const std::string deepest = nested(62);
    EXPECT_NO_THROW((void)rewrite(deepest, TagFields{.title = "grows"}));
    // One more track puts the table at depth 65, the first level that is refused.
    const std::string tooDeep = nested(63);
    MemoryByteSource source(tooDeep);
    try {
        (void)MP4TagWriter::plan(source, TagFields{.title = "grows"});
        ADD_FAILURE() << "no error";
    } catch (const TagWriteError& error) {
        EXPECT_EQ(error,
                  TagWriteError(TagWriteError::Case::MalformedFile, "atoms nested too deep"));
    }
}

TEST(MP4TagWriter, BuildsTheItemListAndKeepsWhatItDoesNotReplace) {
    const std::string meta = mp4Atom(
        "meta",
        "\0\0\0\x01"s + MP4TagWriter::handlerAtom() +
            mp4Atom("ilst", dataItem("\xA9nam", "Old") + dataItem("\xA9too", "encoder") +
                                dataItem("----", "freeform") + dataItem("\xA9lyr", "old words")) +
            mp4Atom("free", "keep me"));
    std::string old = kFtyp + mp4Atom("moov", kMvhd + mp4Atom("udta", meta)) + mp4Atom("mdat", "x");
    std::string file =
        rewrite(old, TagFields{.title = "New", .trackNumber = 3, .discNumber = 70000});

    // Items that are not replaced keep their order, and the new ones follow them, so the title
    // moves from first place to behind the lyrics. The lyrics stay because no new lyrics were
    // given. Disc 70000 does not fit the 16-bit field and is clamped to 65535, the two FF bytes.
    std::string expectedIlst = mp4Atom(
        "ilst",
        dataItem("\xA9too", "encoder") + dataItem("----", "freeform") +
            dataItem("\xA9lyr", "old words") + dataItem("\xA9nam", "New") +
            mp4Atom("trkn", mp4Atom("data", std::string(8, '\0') + "\0\0\0\x03\0\0\0\0"s)) +
            mp4Atom("disk", mp4Atom("data", std::string(8, '\0') + "\0\0\xFF\xFF\0\0\0\0"s)));
    // The version and flags bytes of meta, here ending in 1, and the free atom behind the item
    // list must also come through unchanged.
    std::string expectedMeta = mp4Atom("meta", "\0\0\0\x01"s + MP4TagWriter::handlerAtom() +
                                                   expectedIlst + mp4Atom("free", "keep me"));
    EXPECT_NE(file.find(expectedMeta), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 9), mp4Atom("mdat", "x"));

    // The size 0x21 is 33: the 8-byte header and 25 bytes of payload.
    EXPECT_EQ(MP4TagWriter::handlerAtom(),
              "\0\0\0\x21hdlr\0\0\0\0\0\0\0\0mdirappl\0\0\0\0\0\0\0\0\0"s);
    // A negative number is written as 0. The data atom has eight zero bytes and two more before
    // the number, so twelve zeros in a row appear only if the number's two bytes are zero as well;
    // 65535 would end the run at ten.
    EXPECT_NE(
        MP4TagWriter::newItems(TagFields{.trackNumber = -1}).find("\0\0\0\0\0\0\0\0\0\0\0\0"s),
        std::string::npos);
}

TEST(MP4TagWriter, AddsUdtaMetaAndHandlerWhenMissing) {
    std::string file = rewrite(kFtyp + mp4Atom("moov", kMvhd) + mp4Atom("mdat", "x") + "\0\0\0"s,
                               TagFields{.artist = "A"});
    // The newly made meta starts with four zero bytes before its children. The item name is split
    // into two literals because A is a hex digit and would otherwise be read as part of the
    // escape.
    std::string expected = mp4Atom(
        "moov", kMvhd + mp4Atom("udta", mp4Atom("meta", "\0\0\0\0"s + MP4TagWriter::handlerAtom() +
                                                            mp4Atom("ilst", dataItem("\xA9"
                                                                                     "ART",
                                                                                     "A")))));
    // The three trailing bytes cannot form an atom and are not copied.
    EXPECT_EQ(file, kFtyp + expected + mp4Atom("mdat", "x"));
}

TEST(MP4TagWriter, RefusesFilesItCannotRewriteSafely) {
    const std::string mdat = mp4Atom("mdat", "data");
    // Seven bytes are too few for an atom header, so that file counts as having no moov rather
    // than a bad size. A size field of 1 announces a 64-bit size after the type: the mdat row has
    // only three of those eight bytes, while the udta row has a complete size of 16 and is refused
    // for using that form in a container. The stbl row claims 48 bytes where 8 remain, and its
    // text shows that the fault was found inside moov.
    struct Row {
        const char* name;
        std::string bytes;
        const char* text;
    } rows[] = {
        {"seven bytes",
         "\0\0\0\x07"
         "abc"s,
         "no moov"},
        {"no moov", kFtyp + mdat, "no moov"},
        {"atom shorter than its header", kFtyp + "\0\0\0\x04moov"s, "atom size out of bounds"},
        {"atom longer than the file", kFtyp + be32(400) + "moov", "atom size out of bounds"},
        {"64-bit size cut short", kFtyp + "\0\0\0\x01mdat\0\0\0"s, "bad 64-bit atom size"},
        {"short meta", kFtyp + mp4Atom("moov", mp4Atom("udta", mp4Atom("meta", "\0"s))) + mdat,
         "short meta"},
        {"fragmented", kFtyp + mp4Atom("moov", kMvhd) + mp4Atom("moof", "") + mdat,
         "fragmented mp4"},
        {"64-bit udta", kFtyp + mp4Atom("moov", "\0\0\0\x01udta\0\0\0\0\0\0\0\x10"s) + mdat,
         "64-bit container"},
        {"bad atom inside a track",
         kFtyp + mp4Atom("moov", kMvhd + mp4Atom("trak", "\0\0\0\x30stbl"s)) + mdat,
         "atom size out of bounds in moov"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryByteSource source(row.bytes);
        try {
            (void)MP4TagWriter::plan(source, TagFields{.title = "x"});
            ADD_FAILURE() << "no error";
        } catch (const TagWriteError& error) {
            EXPECT_EQ(error, TagWriteError(TagWriteError::Case::MalformedFile, row.text));
        }
    }
}

} // namespace
} // namespace vorrata
