/*
 * Covers the text styling of a cover: which font a stored key picks, whether the title is
 * upper-cased for it, which word is the longest, what size fits and which colour a stored text
 * means. The keys and colour texts may be absent or malformed, and the tables pin the fallback for
 * each: the marker face and opaque white.
 */
#include "ui/kit/CoverStyle.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Key = std::optional<std::string>;

TEST(CoverStyle, FontOfAKeyComparedUpperCased) {
    // Only letter case is forgiven. A leading space or a trailing NUL, kept by the explicit length
    // 6, makes the key unknown, as does no key.
    static const struct {
        Key key;
        const char* name;
        bool upper;
    } rows[] = {
        {"INTER", "Inter-Regular", false},
        {"oxanium", "OxaniumRoman-Bold", false},
        {"Doto", "Doto-ExtraBold", false},
        {"instrument", "InstrumentSerif-Regular", false},
        {"\xC4\xB1nter", "Inter-Regular", false}, // dotless ı upper-cases to I
        {"SHARPIE", "MyFontSharpie-Regular", true},
        {"comic", "MyFontSharpie-Regular", true},
        {std::nullopt, "MyFontSharpie-Regular", true},
        {"", "MyFontSharpie-Regular", true},
        {" INTER", "MyFontSharpie-Regular", true},
        {std::string("INTER\0", 6), "MyFontSharpie-Regular", true},
        {"\xFF\xFE\x80INTER", "MyFontSharpie-Regular", true},
        {std::string(100000, 'x'), "MyFontSharpie-Regular", true},
    };
    for (const auto& row : rows) {
        // Cut to 20 characters so that the row of 100,000 does not flood a failure message.
        SCOPED_TRACE(row.key.value_or("(none)").substr(0, 20));
        const CoverStyle::Font font = CoverStyle::font(row.key);
        EXPECT_EQ(font.name, row.name);
        EXPECT_EQ(font.upperCased, row.upper);
    }
}

TEST(CoverStyle, DisplayTextUpperCasesOnlyForTheMarkerFace) {
    // With no key the marker face applies; upper-casing may lengthen the text, as ß becomes SS.
    EXPECT_EQ(CoverStyle::displayText("Road trip straße", std::nullopt), "ROAD TRIP STRASSE");
    EXPECT_EQ(CoverStyle::displayText("Road trip", Key{"doto"}), "Road trip");
}

TEST(CoverStyle, LongestWordCountsCharactersAndKeepsTheFirstOfEquals) {
    // A text of nothing but spaces has no word and comes back whole.
    static const struct {
        const char* text;
        const char* word;
    } rows[] = {
        {"a bb ccc dd", "ccc"},
        {"aa bb", "aa"},
        {"   ", "   "},
        {"", ""},
        {"été abcd", "abcd"}, // characters, not bytes: é is two bytes
        {"ééééé abcd", "ééééé"},
        {"one\ttwo\nthree", "three"},
        {"x\u00A0yyyy zz", "yyyy"}, // a no-break space splits too
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CoverStyle::longestWord(row.text), row.word);
    }
}

TEST(CoverStyle, FittedFontSize) {
    // The size scales by the first number over the second: 40 * 100 / 200 = 20. The next would be
    // 120 and is capped at 64, and a second number of zero or less gives the cap without dividing.
    EXPECT_DOUBLE_EQ(CoverStyle::fittedFontSize(100, 200, 40, 64), 20);
    EXPECT_DOUBLE_EQ(CoverStyle::fittedFontSize(300, 100, 40, 64), 64);
    EXPECT_DOUBLE_EQ(CoverStyle::fittedFontSize(300, 0, 40, 64), 64);
    EXPECT_DOUBLE_EQ(CoverStyle::fittedFontSize(300, -5, 40, 64), 64);
}

TEST(CoverStyle, ColourTextOrOpaqueWhite) {
    const Rgba white{1, 1, 1, 1};
    // Eight digits carry the alpha last, so the final 80 is 128 / 255. Hashes are dropped from
    // both ends. "+FF800" has the right length, but a sign is no hex digit, even though common
    // number parsers accept one.
    static const struct {
        Key text;
        Rgba colour;
    } rows[] = {
        {"#FF8000", {1, 128 / 255.0, 0, 1}},
        {"ff800080", {1, 128 / 255.0, 0, 128 / 255.0}},
        {"##00ff00##", {0, 1, 0, 1}},
        {"#FFF", white},
        {"GG0000", white},
        {std::nullopt, white},
        {"", white},
        {"#", white},
        {"FF 800", white},
        {"+FF800", white},
        {"\xFF\xFE\xFD\xFC\xFB\xFA", white},
        {std::string(100000, 'F'), white},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.value_or("(none)").substr(0, 20));
        EXPECT_EQ(CoverStyle::rgba(row.text), row.colour);
    }
}

} // namespace
} // namespace vorrata
