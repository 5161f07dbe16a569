#include "media/MP4Nesting.h"

#include "media/TagRewrite.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vorrata {
namespace {

using namespace std::string_literals;

std::string be32(uint64_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string atom(const std::string& type, const std::string& payload) {
    return be32(payload.size() + 8) + type + payload;
}

// `levels` atoms of `type`, each holding the next (after `prefix`), around `inner`. Built
// from the outside in, so a deep chain costs no more than its size.
std::string chain(const std::string& type, size_t levels, const std::string& inner = {},
                  const std::string& prefix = {}) {
    std::string out;
    out.reserve(levels * (8 + prefix.size()) + inner.size());
    for (size_t i = 0; i < levels; ++i) {
        out += be32((levels - i) * (8 + prefix.size()) + inner.size()) + type + prefix;
    }
    return out + inner;
}

bool exceeds(const std::string& bytes) {
    MemoryByteSource source(bytes);
    return MP4Nesting::exceedsLimit(source);
}

const std::string kFtyp = atom("ftyp", "M4A \0\0\0\0"s);
const std::string kLeaf = atom("stco", std::string(8, '\0'));

TEST(MP4Nesting, RefusesOnlyAtomsBelowTheSixtyFourthLevel) {
    const std::string sampleTable =
        atom("stbl", atom("stsd", std::string(8, '\0') + atom("mp4a", std::string(28, '\0'))));
    const std::string track = atom("trak", atom("mdia", atom("minf", sampleTable)));
    const std::string items = atom("ilst", atom("\xA9nam", atom("data", "\0\0\0\x01\0\0\0\0x"s)));
    const std::string meta =
        atom("meta", "\0\0\0\0"s + atom("hdlr", std::string(25, '\0')) + items);
    const std::string realMoov =
        atom("moov", atom("mvhd", std::string(20, '\0')) + track + atom("udta", meta));
    struct Row {
        const char* name;
        std::string bytes;
        bool tooDeep;
    } rows[] = {
        {"a real file's layout", kFtyp + realMoov + atom("mdat", "audio"), false},
        {"deepest atom at 64", kFtyp + chain("moov", 1, chain("trak", 62, kLeaf)), false},
        {"an atom at 65", kFtyp + chain("moov", 1, chain("trak", 63, kLeaf)), true},
        {"at 65 through full-atom metas", kFtyp + chain("meta", 64, kLeaf, "\0\0\0\0"s), true},
        {"at 65 through sample descriptions", chain("stsd", 64, kLeaf, std::string(8, '\0')), true},
        {"atoms no reader descends into", chain("free", 200, kLeaf), false},
        {"half a million levels", kFtyp + chain("trak", 500000, kLeaf), true},
        {"children claiming to run past their parent", be32(16) + "moov" + chain("trak", 70, kLeaf),
         true},
        {"an atom shorter than its header ends its level",
         chain("trak", 10, "\0\0\0\x04trak"s + chain("trak", 70, kLeaf)), false},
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
            byte = static_cast<char>(random() % 4 == 0 ? 0 : random());
        }
        // Seed a few container types so that some rounds nest.
        for (int i = 0; i + 8 < static_cast<int>(bytes.size()); i += 37) {
            bytes.replace(static_cast<size_t>(i + 4), 4, i % 2 ? "trak" : "moov");
        }
        EXPECT_NO_THROW((void)exceeds(bytes));
    }
}

} // namespace
} // namespace vorrata
