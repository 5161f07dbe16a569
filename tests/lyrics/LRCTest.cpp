/*
 * Checks how LRC text becomes a list of timed lines, and which of those lines is active at a
 * playback time. The parse tests go from text to LRC::parse to a comparison with expected lines,
 * or with nullopt when no line carries a time tag. The last test hands activeLineIndex lists
 * already in time order, the order parse is checked to deliver.
 */
#include "lyrics_text/LRC.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace vorrata {

// GoogleTest finds this printer by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it has to stay outside it.
void PrintTo(const LyricLine& line, std::ostream* out) {
    *out << "{" << line.time << ", \"" << line.text << "\"}";
}

namespace {

using Lines = std::vector<LyricLine>;

// Times come from decimal fractions, so they are compared with a tolerance.
void expectLines(const std::optional<Lines>& actual, const Lines& expected) {
    // A failed ASSERT leaves this helper at once, before an empty optional is dereferenced or a
    // short list indexed past its end; the caller still goes on to its next row.
    ASSERT_TRUE(actual.has_value());
    ASSERT_EQ(actual->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR((*actual)[i].time, expected[i].time, 1e-9);
        EXPECT_EQ((*actual)[i].text, expected[i].text);
    }
}

TEST(LRC, ReadsTagsTimesAndTexts) {
    // A time is minutes times 60 plus seconds plus the fraction: "[01:02:50]" gives 60 + 2 + 0.50
    // = 62.5.
    const struct {
        const char* name;
        const char* text;
        Lines lines;
    } rows[] = {
        {"two tags share one text",
         "[00:12.50][01:02.00]Chorus",
         {{12.5, "Chorus"}, {62.0, "Chorus"}}},
        {"a blank between tags ends the tags",
         "[00:12.50] [01:02.00]Chorus",
         {{12.5, "[01:02.00]Chorus"}}},
        {"one-digit minutes", "[1:02]a", {{62.0, "a"}}},
        {"three-digit minutes", "[001:02.5]a", {{62.5, "a"}}},
        {"colon before the fraction", "[01:02:50]a", {{62.5, "a"}}},
        {"fraction digits count", "[00:01.05]a\n[00:02.500]b", {{1.05, "a"}, {2.5, "b"}}},
        {"seconds above 59 are kept", "[00:75]a", {{75.0, "a"}}},
        {"nothing after the tag", "[00:03.00]", {{3.0, ""}}},
        {"spaces around the words", " \t[00:01]  words \t", {{1.0, "words"}}},
        {"unicode spaces are skipped", "\u3000[00:01]\u00a0words\u2003", {{1.0, "words"}}},
        {"metadata and plain lines yield nothing", "[ar:Someone]\nplain\n\n[00:04]x", {{4.0, "x"}}},
        {"a tag after other characters is no tag", "x[00:01]a\n[00:02]b", {{2.0, "b"}}},
        {"non-ASCII digits read as 0", "[\u0661\u0662:05]a", {{5.0, "a"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectLines(LRC::parse(row.text), row.lines);
    }
}

TEST(LRC, RefusesMalformedTagsAndTextsWithoutTags) {
    for (const char* text :
         {"", "plain words\nmore words", "[01:2]a", "[01:02.1234]a", "[ti:Title]", "\n\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LRC::parse(text), std::nullopt);
    }
}

TEST(LRC, OffsetAppliesToEveryLineWhereverItStands) {
    // A positive offset, in milliseconds, makes lines earlier: 1.00 - 0.5 = 0.5, while 0.20 - 0.5
    // stops at 0. Of two offsets the later one counts: 3 - 1 = 2.
    const struct {
        const char* text;
        Lines lines;
    } rows[] = {
        {"[00:01.00]a\n[offset:+500]\n[00:00.20]b", {{0.0, "b"}, {0.5, "a"}}},
        {"[offset:-250]\n[00:01.00]a", {{1.25, "a"}}},
        {"[OFFSET: 500 ]\n[00:01.00]a", {{0.5, "a"}}},
        {"[offset:100]\n[offset:1000]\n[00:03]a", {{2.0, "a"}}},
        {"  [offset:500] trailing\n[00:01]a", {{0.5, "a"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        expectLines(LRC::parse(row.text), row.lines);
    }
}

TEST(LRC, LineEndsAndByteOrderMarkDoNotMatter) {
    // Whole seconds are exact in a double, so these lists can be compared without the tolerance.
    const Lines expected{{1.0, "a"}, {2.0, "b"}};
    for (const char* text : {"[00:01]a\n[00:02]b", "[00:01]a\r\n[00:02]b", "[00:01]a\r[00:02]b",
                             "\xEF\xBB\xBF[00:01]a\n[00:02]b"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LRC::parse(text), expected);
    }
    // Only one mark is removed; a second one is text before the tag.
    EXPECT_EQ(LRC::parse("\xEF\xBB\xBF\xEF\xBB\xBF[00:01]a"), std::nullopt);
}

TEST(LRC, SortsByTimeAndKeepsFileOrderForEqualTimes) {
    auto lines = LRC::parse("[00:05]late\n[00:01]original\n[00:01]translation\n[00:03]middle");
    const Lines expected{{1.0, "original"}, {1.0, "translation"}, {3.0, "middle"}, {5.0, "late"}};
    EXPECT_EQ(lines, expected);
}

TEST(LRCActiveLine, FindsTheLastLineAtOrBeforeTheTime) {
    const Lines lines = {{1.0, "a"}, {2.5, "b"}, {2.5, "c"}, {4.0, "d"}};
    const struct {
        double time;
        std::optional<size_t> index;
    } rows[] = {
        {0.0, std::nullopt},
        {0.999, std::nullopt},
        {1.0, 0},
        {2.4, 0},
        // Lines at one time: the last of them is active.
        {2.5, 2},
        {3.9, 2},
        {4.0, 3},
        {1e9, 3},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::infinity(), 3},
    };
    // NaN and negative infinity must give no line, and positive infinity the last one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        EXPECT_EQ(LRC::activeLineIndex(lines, row.time), row.index);
    }
    EXPECT_EQ(LRC::activeLineIndex({}, 5.0), std::nullopt);
    EXPECT_EQ(LRC::activeLineIndex({{0.0, ""}}, 0.0), 0u);
}

} // namespace
} // namespace vorrata
