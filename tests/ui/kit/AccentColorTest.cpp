/*
 * Pins the accent table: the order of the cases, the stored text, label, colour and dark shade of
 * each, and the way back from stored text to accent. The first test walks one table of expected
 * rows in both directions, and the second feeds the parser near misses, which must give no accent
 * at all.
 */
#include "ui/kit/AccentColor.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

TEST(AccentColor, CasesInSettingsOrderWithTheirTextsAndColours) {
    static constexpr struct {
        AccentColor accent;
        const char* stored;
        const char* label;
        uint32_t rgb;
        uint32_t darkShade;
    } rows[] = {
        {AccentColor::Magenta, "magenta", "Magenta", 0xFF1B5E, 0x3D0A1E},
        {AccentColor::Amber, "amber", "Amber", 0xFF7A1A, 0x3D1D06},
        {AccentColor::Red, "red", "Red", 0xFF1744, 0x3D0A12},
        {AccentColor::Blue, "blue", "Blue", 0x2979FF, 0x0A1E3D},
        {AccentColor::Aqua, "aqua", "Aqua", 0x00F0C0, 0x003A2E},
        {AccentColor::Green, "green", "Green", 0x33FF66, 0x0C3D18},
        {AccentColor::Yellow, "yellow", "Yellow", 0xFFD600, 0x3D3300},
        {AccentColor::Purple, "purple", "Purple", 0xBB86FC, 0x2D1A3D},
        {AccentColor::White, "white", "White", 0xFFFFFF, 0x3D3D3D},
    };
    // An assertion, not an expectation, because the loop indexes both arrays by the same i and
    // would run past a shorter allCases.
    ASSERT_EQ(AccentColors::allCases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].stored);
        EXPECT_EQ(AccentColors::allCases[i], rows[i].accent);
        EXPECT_EQ(AccentColors::storedText(rows[i].accent), rows[i].stored);
        EXPECT_EQ(AccentColors::label(rows[i].accent), rows[i].label);
        EXPECT_EQ(AccentColors::rgb(rows[i].accent), rows[i].rgb);
        EXPECT_EQ(AccentColors::darkShadeRgb(rows[i].accent), rows[i].darkShade);
        EXPECT_EQ(AccentColors::fromStoredText(rows[i].stored), rows[i].accent);
    }
}

TEST(AccentColor, ParsingIsExact) {
    // The explicit length 8 keeps the trailing NUL in the string; built from the literal alone it
    // would stop at "magenta" and parse.
    const std::string texts[] = {
        "Magenta", " magenta", "magenta ", "MAGENTA", "", "magenta\n", std::string("magenta\0", 8),
        "Aqua",    "cyan"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AccentColors::fromStoredText(text), std::nullopt);
    }
}

} // namespace
} // namespace vorrata
