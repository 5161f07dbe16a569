#include "base/UnicodeText.h"

#include "support/Process.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vorrata {
namespace {

TEST(UnicodeText, FoldsDiacriticsAsIcuTransformDoes) {
    // Checked against ICU's own transform, so the table needs no hand-made answers. uconv
    // reads -x as rules when the text is not a plain id, hence the "::" form of the compound
    // id "NFD; [:Nonspacing Mark:] Remove; NFC".
    const std::vector<std::string> texts{
        "Café Ñandú 0123",
        "Beyonce\u0301",       // e + combining acute
        "Øystein Łódź Straße", // ø, ł and ß are letters of their own
        "ệ ǖ Ấ",               // stacked marks
        "Ångström \u212B",     // and the Angstrom sign
        "が 한",               // が loses its voicing mark; 한 decomposes to jamo
        "مُحَمَّد",                // Arabic vowel marks
        "किं",                  // Devanagari: ि is a spacing mark, ं is not
        "plain ascii",
        "",
    };
    ASSERT_TRUE(test::hasProgram("uconv")) << "uconv (icu-devtools) is needed";
    std::string input;
    for (const std::string& text : texts) {
        input += text + "\n";
    }
    const test::ProcessResult result =
        test::runProcess({"uconv", "-f", "utf-8", "-t", "utf-8", "-x",
                          "::NFD; ::[:Nonspacing Mark:] Remove; ::NFC;"},
                         input);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(foldDiacritics(text), expected);
    }
    EXPECT_EQ(foldDiacritics("Café Ñandú"), "Cafe Nandu");
    EXPECT_EQ(foldDiacritics("ø"), "ø");
    EXPECT_EQ(foldDiacritics("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b"); // a bad byte becomes U+FFFD
}

TEST(UnicodeText, EqualityIsCanonicalEquivalence) {
    static const struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"Beyonc\xC3\xA9", "Beyonce\xCC\x81", true}, // é precomposed vs e + combining acute
        {"\xC3\x85ngstr\xC3\xB6m", "A\xCC\x8Angstro\xCC\x88m", true},
        {"\xE2\x84\xAB", "\xC3\x85", true}, // ANGSTROM SIGN is canonically Å
        {"Beyonce", "Beyonc\xC3\xA9", false},
        {"ABC", "abc", false},
        {"\xEF\xBC\xA1", "A", false}, // full-width A is only compatible
        {"", "", true},
        {"\xFF", "\xFE", false},         // two undecodable names stay apart
        {"\xFF", "\xEF\xBF\xBD", false}, // and apart from a real U+FFFD
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " | " + row.b);
        EXPECT_EQ(canonicallyEqual(row.a, row.b), row.equal);
        EXPECT_EQ(canonicallyEqual(row.b, row.a), row.equal);
        if (row.equal) {
            EXPECT_EQ(canonicalHash(row.a), canonicalHash(row.b));
        }
    }
}

TEST(UnicodeText, CaseMappingIsFullAndLocaleFree) {
    EXPECT_EQ(toLowerCase("\xC4\xB0stanbul"), "i\xCC\x87stanbul");  // İ keeps its dot as a mark
    EXPECT_EQ(toLowerCase("I"), "i");                               // not Turkish dotless ı
    EXPECT_EQ(toLowerCase("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82"); // final sigma
    EXPECT_EQ(toUpperCase("stra\xC3\x9F"
                          "e"),
              "STRASSE");
    EXPECT_EQ(toLowerCase("Bad\xFF"), "bad\xEF\xBF\xBD");
}

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    static const struct {
        const char* text;
        size_t count;
    } rows[] = {
        {"", 0},
        {"Love", 4},
        {"a\r\nb", 3},
        {"Beyonce\xCC\x81", 7}, // e + mark is one
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // family
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},                                         // flag DE
        {"\xFF\xFE", 2}, // each bad byte is one U+FFFD
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(graphemeCount(row.text), row.count);
    }
}

TEST(UnicodeText, FindsTheFirstLetterLedCharacter) {
    EXPECT_EQ(firstLetterOffset("4 seasons"), 2u);
    EXPECT_EQ(firstLetterOffset("1999"), std::string_view::npos);
    EXPECT_EQ(firstLetterOffset(""), std::string_view::npos);
    // A combining mark after a digit belongs to the digit's character, not a letter.
    EXPECT_EQ(firstLetterOffset("1\xCD\x85x"), 3u);
    EXPECT_TRUE(isWhiteSpace(0x00A0));
    EXPECT_TRUE(isWhiteSpace(0x3000));
    EXPECT_FALSE(isWhiteSpace(0x200B)); // zero width space is not White_Space
}

TEST(UnicodeText, TrimsWhiteSpaceAtBothEndsOnly) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\u00a0\u3000\u2028x\u2003\u0085", "x"},
        {"\u200bx\u200b", "\u200bx\u200b"}, // zero width space is not White_Space
        {" \xff ", "\xff"},                 // a bad byte stops the trim and stays
        {"\xe3\x80 ", "\xe3\x80"},          // so does a cut-off sequence at the end
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
        EXPECT_EQ(trimWhiteSpace(row.input), row.expected);
    }
}

TEST(UnicodeText, TrimsOnlySpaceSeparatorsAndTabs) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {" \t \u00a0\u3000\u2003", ""},
        {"\t blue hour \t", "blue hour"},
        {"\nx\r\n", "\nx\r\n"},               // line breaks are not trimmed
        {" \u2028x\u0085 ", "\u2028x\u0085"}, // nor line and next-line separators
        {"\u200bx", "\u200bx"},               // zero width space is no space separator
        {" \xff\t", "\xff"},                  // a bad byte stops the trim and stays
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
        EXPECT_EQ(trimSpacesAndTabs(row.input), row.expected);
    }
}

} // namespace
} // namespace vorrata
