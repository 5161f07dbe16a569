/*
 * Tests that MP4Nesting reports a file as too deep once an atom it reaches sits at level 65, and
 * that arbitrary bytes do not make it throw. Both tests feed in-memory files through one helper:
 * the first compares hand-built layouts with an expected answer, the second looks only for
 * exceptions. Levels count from 1 at the top of the file.
 */
#include "media/MP4Nesting.h"

#include "media/TagRewrite.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vorrata {
namespace {

using test::be32;
using test::mp4Atom;
using test::nestedMp4Atoms;

using namespace std::string_literals;

bool exceeds(const std::string& bytes) {
    MemoryByteSource source(bytes);
    return MP4Nesting::exceedsLimit(source);
}

const std::string kFtyp = mp4Atom("ftyp", "M4A \0\0\0\0"s);
// Innermost atom of the nested rows. It counts as a level itself, so 63 containers around it put
// it at 64.
const std::string kLeaf = mp4Atom("stco", std::string(8, '\0'));

TEST(MP4Nesting, RefusesOnlyAtomsBelowTheSixtyFourthLevel) {
    const std::string sampleTable = mp4Atom(
        "stbl", mp4Atom("stsd", std::string(8, '\0') + mp4Atom("mp4a", std::string(28, '\0'))));
    const std::string track = mp4Atom("trak", mp4Atom("mdia", mp4Atom("minf", sampleTable)));
    const std::string items =
        mp4Atom("ilst", mp4Atom("\xA9nam", mp4Atom("data", "\0\0\0\x01\0\0\0\0x"s)));
    const std::string meta =
        mp4Atom("meta", "\0\0\0\0"s + mp4Atom("hdlr", std::string(25, '\0')) + items);
    const std::string realMoov =
        mp4Atom("moov", mp4Atom("mvhd", std::string(20, '\0')) + track + mp4Atom("udta", meta));
    // Two rows carry wrong sizes. The moov of 16 bytes has room for just one child header, yet its
    // descendants still count. The trak of size 4 cannot hold its own 8-byte header, so the 70
    // levels after it are not reached.
    struct Row {
        const char* name;
        std::string bytes;
        bool tooDeep;
    } rows[] = {
        {"a real file's layout", kFtyp + realMoov + mp4Atom("mdat", "audio"), false},
        {"deepest atom at 64", kFtyp + nestedMp4Atoms("moov", 1, nestedMp4Atoms("trak", 62, kLeaf)),
         false},
        {"an atom at 65", kFtyp + nestedMp4Atoms("moov", 1, nestedMp4Atoms("trak", 63, kLeaf)),
         true},
        {"at 65 through full-atom metas", kFtyp + nestedMp4Atoms("meta", 64, kLeaf, "\0\0\0\0"s),
         true},
        {"at 65 through sample descriptions",
         nestedMp4Atoms("stsd", 64, kLeaf, std::string(8, '\0')), true},
        {"atoms no reader descends into", nestedMp4Atoms("free", 200, kLeaf), false},
        {"half a million levels", kFtyp + nestedMp4Atoms("trak", 500000, kLeaf), true},
        {"children claiming to run past their parent",
         be32(16) + "moov" + nestedMp4Atoms("trak", 70, kLeaf), true},
        {"an atom shorter than its header ends its level",
         nestedMp4Atoms("trak", 10, "\0\0\0\x04trak"s + nestedMp4Atoms("trak", 70, kLeaf)), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exceeds(row.bytes), row.tooDeep);
    }
}

TEST(MP4Nesting, SurvivesAnyBytes) {
    std::mt19937 random(64);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 600, '\0');
        for (char& byte : bytes) {
            // Forcing a quarter of the bytes to zero makes small size fields likelier than uniform
            // bytes would.
            byte = static_cast<char>(random() % 4 == 0 ? 0 : random());
        }
        // Seed a few container types so that some rounds nest.
        for (int i = 0; i + 8 < static_cast<int>(bytes.size()); i += 37) {
            // The type follows the 4-byte size. The odd step alternates the two types: moov at 0,
            // trak at 37, moov at 74.
            bytes.replace(static_cast<size_t>(i + 4), 4, i % 2 ? "trak" : "moov");
        }
        EXPECT_NO_THROW((void)exceeds(bytes));
    }
}

} // namespace
} // namespace vorrata
