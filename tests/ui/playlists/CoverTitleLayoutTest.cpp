#include "ui/kit/FontRegistry.h"
#include "ui/playlists/CoverTitleLayout.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorrata {
namespace {

class CoverTitleLayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite() { FontRegistry::registerAll(); }
};

std::optional<std::string> key(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Widths at 100 px are the sums of the glyph advances hb-shape gives for the shipped files
// (--font-size=1000, divided by ten), so a wrong face, weight or missing kerning shows.
TEST_F(CoverTitleLayoutTest, WordWidthsMatchTheShippedFacesAdvances) {
    static const struct {
        const char* face;
        const char* text;
        double width;
    } rows[] = {
        // hb-shape gives 533.1 for the marker face; Qt's shaping of it measures 551.1.
        {"MyFontSharpie-Regular", "MIDNIGHT", 551.1},
        {"Inter-Regular", "a", 56.2},
        {"OxaniumRoman-Bold", "supercalifragilistic", 888.2},
        {"OxaniumRoman-Bold", "forever", 353.2},
        {"Doto-ExtraBold", "three", 300.0},
        {"InstrumentSerif-Regular", "green", 190.0},
        // The pile's medium Oxanium is not shipped: the regular face stands in.
        {"OxaniumRoman-Medium", "NIGHT", 294.6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.face) + " " + row.text);
        const QFont font = CoverTitleLayout::measureFont(row.face);
        EXPECT_NEAR(CoverTitleLayout::lineWidth(QString::fromUtf8(row.text), font), row.width, 0.6);
    }
}

TEST_F(CoverTitleLayoutTest, SizesFromTheLongestWordAndBreaksGreedilyIntoAtMostThreeLines) {
    CoverTitleStyle half = CoverTitleStyle::standard();
    half.widthPct = 0.5;
    CoverTitleStyle whole = CoverTitleStyle::standard();
    whole.widthPct = 1.0;
    static const CoverTitleStyle standard = CoverTitleStyle::standard();
    const struct {
        const char* name;
        const char* fontKey;
        const char* postScriptName;
        double side;
        CoverTitleStyle style;
        double fontSize;
        QStringList lines;
    } rows[] = {
        // No key: the marker face, upper-cased; two words too wide for one line.
        {"midnight drive", nullptr, nullptr, 200, standard, 25.4047, {"MIDNIGHT", "DRIVE"}},
        // A word narrower than about 116.7 at 100 px is set at the cap, 0.6 x side.
        {"a", "inter", nullptr, 200, standard, 120, {"a"}},
        // One very long word spans widthPct x side.
        {"supercalifragilistic",
         "OXANIUM",
         nullptr,
         300,
         standard,
         23.6433,
         {"supercalifragilistic"}},
        // The third line takes every word left, however wide.
        {"late night drive home again and again forever",
         "Oxanium",
         nullptr,
         200,
         standard,
         39.6376,
         {"late", "night", "drive home again and again forever"}},
        // Greedy filling: two short words share the first line; widthPct moves the cap too.
        {"one two three four five six",
         "DOTO",
         nullptr,
         240,
         half,
         40,
         {"one two", "three", "four five six"}},
        {"Blue in green", "INSTRUMENT", nullptr, 160, whole, 84.2105, {"Blue", "in", "green"}},
        // An explicit face keeps the key's upper-casing (an absent key upper-cases).
        {"night drive club mix",
         nullptr,
         "OxaniumRoman-Medium",
         200,
         standard,
         47.5221,
         {"NIGHT", "DRIVE", "CLUB MIX"}},
        // No words: the text itself as the one line, at the cap.
        {"   ", "INTER", nullptr, 100, standard, 60, {"   "}},
        {"", "INTER", nullptr, 100, standard, 60, {""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CoverTitleLayout layout =
            CoverTitleLayout::make(QString::fromUtf8(row.name), key(row.fontKey), std::nullopt,
                                   false, row.side, row.style, key(row.postScriptName));
        EXPECT_NEAR(layout.fontSize(), row.fontSize, 0.05);
        EXPECT_EQ(layout.lines(), row.lines);
    }
}

TEST_F(CoverTitleLayoutTest, LineHeightFactorSpacesOrOverlapsTheLines) {
    for (const double factor : {1.0, 0.8, 1.5}) {
        CoverTitleStyle style = CoverTitleStyle::standard();
        style.lineHeight = factor;
        const CoverTitleLayout layout = CoverTitleLayout::make(
            QStringLiteral("one two three"), key("INTER"), std::nullopt, false, 100, style);
        ASSERT_EQ(layout.lines().size(), 3);
        EXPECT_NEAR(layout.lineSpacing(), (factor - 1) * layout.fontSize(), 1e-9);
        EXPECT_NEAR(layout.size().height(),
                    3 * layout.lineHeight() + 2 * (factor - 1) * layout.fontSize(), 1e-9);
    }
}

TEST_F(CoverTitleLayoutTest, ColourTextsFallBackToWhite) {
    static const struct {
        const char* text;
        Rgba colour;
    } rows[] = {
        {"#FF000080", {1, 0, 0, 128 / 255.0}},
        {"00FF00", {0, 1, 0, 1}},
        {"#00FF00", {0, 1, 0, 1}},
        {"#GGG", {1, 1, 1, 1}},
        {"#FFF", {1, 1, 1, 1}},
        {nullptr, {1, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(none)");
        const CoverTitleLayout layout =
            CoverTitleLayout::make(QStringLiteral("x"), std::nullopt, key(row.text), false, 100,
                                   CoverTitleStyle::standard());
        EXPECT_EQ(layout.colour(), row.colour);
    }
}

TEST_F(CoverTitleLayoutTest, OddNamesAndStylesDrawWithoutHarm) {
    CoverTitleStyle broken = CoverTitleStyle::standard();
    broken.widthPct = std::numeric_limits<double>::quiet_NaN();
    broken.lineHeight = std::numeric_limits<double>::quiet_NaN();
    const QString longWord(300, QLatin1Char('W'));
    const QString names[] = {longWord, QStringLiteral("line\nbreak"),
                             QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
                             QStringLiteral("\U0001F3B8 \U0001F525"),
                             QStringLiteral("<b>bold</b> &amp;")};
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    for (const QString& name : names) {
        for (const CoverTitleStyle& style : {CoverTitleStyle::standard(), broken}) {
            const CoverTitleLayout layout =
                CoverTitleLayout::make(name, key("unknown"), key("#12"), true, 120, style);
            EXPECT_LE(layout.lines().size(), 3);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            layout.draw(painter, QPointF(60, 60));
        }
    }
    // The markup-like name stays literal text, upper-cased by the marker face.
    const CoverTitleLayout markup =
        CoverTitleLayout::make(QStringLiteral("<b>x</b>"), std::nullopt, std::nullopt, false, 120,
                               CoverTitleStyle::standard());
    EXPECT_EQ(markup.lines(), QStringList{QStringLiteral("<B>X</B>")});
}

} // namespace
} // namespace vorrata
