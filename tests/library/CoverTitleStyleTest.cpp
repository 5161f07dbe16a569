/*
 * Checks how the style of a cover's title is read from stored JSON text and written back. Reading
 * accepts whatever it is given and puts the standard value in place of what it cannot use, while
 * writing clamps the numbers and stores the standard style as no text at all. The last test joins
 * the two: what is read back equals the clamped original.
 */
#include "library/CoverTitleStyle.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorrata {
namespace {

CoverTitleStyle style(double widthPct, double lineHeight, CoverTitleAlign align, double posX,
                      double posY) {
    return {widthPct, lineHeight, align, posX, posY};
}

TEST(CoverTitleStyle, DecodeNeverFailsAndFallsBackPerMember) {
    const auto standard = CoverTitleStyle::standard();
    const auto center = CoverTitleAlign::Center;
    // Text that is no JSON object gives the whole standard style. Inside an object each member
    // stands alone: a wrong type or an unknown name falls back to its standard value, while a
    // number out of range is clamped, so a width of 5 becomes 1.1 and a posY of -3 becomes -0.25.
    static const struct {
        std::optional<std::string> text;
        CoverTitleStyle expected;
    } rows[] = {
        {std::nullopt, standard},
        {"", standard},
        {"[]", standard},
        {"null", standard},
        {"{\"widthPct\":", standard},
        {"\"text\"", standard},
        {"{}", standard},
        {R"({"widthPct":5})", style(1.1, 1.0, center, 0.5, 0.5)},
        {R"({"align":"middle","posY":-3})", style(0.7, 1.0, center, 0.5, -0.25)},
        {R"({"widthPct":"0.4"})", standard},
        {R"({"widthPct":true,"lineHeight":null,"align":1})", standard},
        {R"({"widthPct":1,"lineHeight":2.0,"align":"trailing","posX":0,"posY":1e0,"x":9})",
         style(1.0, 2.0, CoverTitleAlign::Trailing, 0.0, 1.0)},
        {R"({"align":"Leading"})", standard}, // names are exact
        {R"({"align":"leading","lineHeight":0.01,"posX":1e300})",
         style(0.7, 0.3, CoverTitleAlign::Leading, 1.25, 0.5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.value_or("(NULL)"));
        EXPECT_EQ(CoverTitleStyle::decode(row.text), row.expected);
    }
}

TEST(CoverTitleStyle, EncodeClampsAndStoresTheStandardAsNull) {
    const auto center = CoverTitleAlign::Center;
    // NaN and infinity part ways here. A NaN line height gives up the whole style, even its posX
    // of 0.2, and stores nothing, whereas an infinite posX is clamped to 1.25 and written.
    static const struct {
        CoverTitleStyle style;
        std::optional<std::string> text;
    } rows[] = {
        {CoverTitleStyle::standard(), std::nullopt},
        {style(1.3, 1.0, center, 0.5, 0.5),
         R"({"widthPct":1.1,"lineHeight":1.0,"align":"center","posX":0.5,"posY":0.5})"},
        {style(0.7, 1.0, center, -1, 0.5),
         R"({"widthPct":0.7,"lineHeight":1.0,"align":"center","posX":-0.25,"posY":0.5})"},
        {style(0.7, 1.0, CoverTitleAlign::Leading, 0.5, 0.5),
         R"({"widthPct":0.7,"lineHeight":1.0,"align":"leading","posX":0.5,"posY":0.5})"},
        {style(0.7, std::numeric_limits<double>::quiet_NaN(), center, 0.2, 0.5), std::nullopt},
        {style(0.7, 1.0, center, std::numeric_limits<double>::infinity(), 0.5),
         R"({"widthPct":0.7,"lineHeight":1.0,"align":"center","posX":1.25,"posY":0.5})"},
        // Clamping can turn a changed style back into the standard one.
        {style(0.7, 1.0, center, 0.5, 0.5), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.value_or("(NULL)"));
        EXPECT_EQ(CoverTitleStyle::encode(row.style), row.text);
    }
}

TEST(CoverTitleStyle, RoundTripGivesTheClampedStyleBack) {
    // The first style is within the limits and has long fractions, which the text must carry in
    // full. The second is clamped to a width of 1.1 and a line height of 0.3, and 0.1 + 0.2 needs
    // 17 digits to come back as the same double.
    const CoverTitleStyle styles[] = {
        style(0.1234567890123, 2.4999999999, CoverTitleAlign::Trailing, -0.2, 1.2),
        style(9, -9, CoverTitleAlign::Leading, 0.1 + 0.2, 1.0 / 3.0),
    };
    for (const auto& original : styles) {
        const auto text = CoverTitleStyle::encode(original);
        ASSERT_TRUE(text);
        SCOPED_TRACE(*text);
        EXPECT_EQ(CoverTitleStyle::decode(text), original.clamped());
    }
}

} // namespace
} // namespace vorrata
