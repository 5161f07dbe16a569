#include "ui/kit/NeonStyle.h"

#include "ui/kit/AccentColor.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(NeonStyle, HalosFollowTheAlphaAndVanishWhenOff) {
    static const struct {
        double alpha;
        bool on;
        double inner;
        double outer;
    } rows[] = {
        {0.4, true, 0.7, 0.4},
        {0.9, true, 1.0, 0.9}, // inner clamped, not 1.2
        {0.9, false, 0, 0},
        {0.0, true, 0.3, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.alpha) + (row.on ? " on" : " off"));
        EXPECT_DOUBLE_EQ(NeonStyle::innerHaloOpacity(row.alpha, row.on), row.inner);
        EXPECT_DOUBLE_EQ(NeonStyle::outerHaloOpacity(row.alpha, row.on), row.outer);
    }
    EXPECT_FALSE(NeonStyle::glowOn(true, false));
    EXPECT_FALSE(NeonStyle::glowOn(false, true));
}

TEST(NeonStyle, MenuRowsLightOnlyWhenEnabled) {
    const QColor accent(0xFF, 0x1B, 0x5E);
    EXPECT_TRUE(NeonStyle::rowLit(true, true, false, false));  // submenu held open
    EXPECT_TRUE(NeonStyle::rowLit(true, false, true, true));   // hovered, lit step
    EXPECT_FALSE(NeonStyle::rowLit(true, false, true, false)); // hovered, dark step
    EXPECT_FALSE(NeonStyle::rowLit(false, true, true, true));  // disabled never lights
    EXPECT_EQ(NeonStyle::rowTextColor(true, true, accent), accent);
    EXPECT_EQ(NeonStyle::rowTextColor(true, false, accent), QColor(0xF5, 0xF5, 0xF5));
    const QColor disabled = NeonStyle::rowTextColor(false, true, accent);
    EXPECT_EQ(disabled.rgb(), QColor(0xC0, 0xC0, 0xC0).rgb());
    EXPECT_NEAR(disabled.alphaF(), 0.5, 0.01);
}

TEST(NeonStyle, GlyphsContrastWithTheAccentCircle) {
    static const struct {
        AccentColor accent;
        uint32_t glyph;
    } rows[] = {
        {AccentColor::Magenta, 0xFFFFFF}, {AccentColor::Amber, 0x000000},
        {AccentColor::Red, 0xFFFFFF},     {AccentColor::Blue, 0xFFFFFF},
        {AccentColor::Aqua, 0x000000},    {AccentColor::Green, 0x000000},
        {AccentColor::Yellow, 0x000000},  {AccentColor::Purple, 0x000000},
        {AccentColor::White, 0x000000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(AccentColors::label(row.accent)));
        EXPECT_EQ(AccentColors::glyphRgb(row.accent), row.glyph);
    }
}

TEST(NeonStyle, DisplayTextFoldsOnlyWhenAsked) {
    EXPECT_EQ(NeonStyle::displayText("Café Ñandú", true), "Cafe Nandu");
    EXPECT_EQ(NeonStyle::displayText("Café Ñandú", false), "Café Ñandú");
    EXPECT_EQ(NeonStyle::glowRadius(FontBook::DisplayMedium), 16);
    EXPECT_EQ(NeonStyle::glowRadius(FontBook::TitleMedium), 7.2);
    EXPECT_EQ(NeonStyle::glowRadius(FontBook::LabelMedium), 4.8);
}

// The software renderer draws no shader effects: what the views show through one must then be
// shown plainly, or titles, covers and fills vanish, and the glows are drawn from pictures.
// Where the API is not known yet, neither: the shader halos are made and wait for a window.
TEST(NeonStyle, EffectsAreDrawnOnEveryGraphicsApiButSoftware) {
    using Api = QSGRendererInterface::GraphicsApi;
    static const struct {
        Api api;
        bool drawn;
        bool pictured;
    } rows[] = {
        {Api::Software, false, true}, {Api::Unknown, false, false},   {Api::OpenGL, true, false},
        {Api::Vulkan, true, false},   {Api::Direct3D11, true, false}, {Api::Metal, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.api));
        EXPECT_EQ(NeonStyle::drawsEffects(row.api), row.drawn);
        EXPECT_EQ(NeonStyle::halosFromPictures(row.api), row.pictured);
    }
}

} // namespace
} // namespace vorrata
