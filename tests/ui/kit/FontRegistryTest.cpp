#include "ui/kit/FontBook.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Icons.h"
#include "ui/kit/SymbolIcons.h"

#include "support/Process.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMetaEnum>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace vorrata {
namespace {

class FontRegistryTest : public testing::Test {
protected:
    static void SetUpTestSuite() { FontRegistry::registerAll(); }
};

TEST_F(FontRegistryTest, EveryDesignNameResolvesToItsStandInFamilyAndWeight) {
    static const struct {
        const char* designName;
        const char* family;
        int weight;
    } rows[] = {
        {"Doto-ExtraBold", "Doto", 800},
        {"OxaniumRoman-Light", "Oxanium", 300},
        {"OxaniumRoman-Regular", "Oxanium", 400},
        {"OxaniumRoman-SemiBold", "Oxanium", 600},
        {"OxaniumRoman-Bold", "Oxanium", 700},
        {"DS-Digital", "DSEG14 Classic", 400},
        {"Inter-Regular", "Inter", 400},
        {"InstrumentSerif-Regular", "Instrument Serif", 400},
        {"MyFontSharpie-Regular", "Permanent Marker", 400},
        {"Monaco", "DejaVu Sans Mono", 400},
    };
    ASSERT_EQ(FontRegistry::faces().size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.designName);
        const QFontInfo info(FontRegistry::font(row.designName, 18));
        EXPECT_EQ(info.family().toStdString(), row.family);
        EXPECT_EQ(info.weight(), row.weight);
        EXPECT_EQ(info.pixelSize(), 18);
    }
}

TEST_F(FontRegistryTest, EachFaceAViewCanNameIsADifferentOneOfTheRegistrysFaces) {
    FontBook book;
    const QMetaEnum faces = QMetaEnum::fromType<FontBook::Face>();
    ASSERT_EQ(static_cast<size_t>(faces.keyCount()), FontRegistry::faces().size());
    std::set<std::string> registered;
    for (const FontRegistry::Face& face : FontRegistry::faces()) {
        registered.insert(std::string(face.designName));
    }
    std::set<std::string> named;
    for (int i = 0; i < faces.keyCount(); ++i) {
        const auto face = static_cast<FontBook::Face>(faces.value(i));
        const std::string name = book.faceName(face).toStdString();
        SCOPED_TRACE(faces.key(i));
        EXPECT_TRUE(registered.count(name) > 0) << name;
        EXPECT_TRUE(named.insert(name).second) << name;
        EXPECT_EQ(book.named(face, 13), FontRegistry::font(name, 13));
    }
}

TEST_F(FontRegistryTest, RolesUseTheirFacesAtThePartsPointsAsPixels) {
    FontBook book;
    static const struct {
        FontBook::Role role;
        const char* family;
        int weight;
        int size;
    } rows[] = {
        {FontBook::DisplayMedium, "Doto", 800, 40},
        {FontBook::HeadlineLarge, "Doto", 800, 22},
        {FontBook::HeadlineMedium, "Doto", 800, 22},
        {FontBook::TitleLarge, "DSEG14 Classic", 400, 18},
        {FontBook::TitleMedium, "DSEG14 Classic", 400, 18},
        {FontBook::BodyLarge, "Oxanium", 300, 16},
        {FontBook::BodyMedium, "Oxanium", 300, 14},
        {FontBook::BodySmall, "Oxanium", 300, 12},
        {FontBook::LabelLarge, "Oxanium", 400, 14},
        {FontBook::LabelMedium, "Oxanium", 400, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.role));
        const QFontInfo info(book.font(row.role));
        EXPECT_EQ(info.family().toStdString(), row.family);
        EXPECT_EQ(info.weight(), row.weight);
        EXPECT_EQ(info.pixelSize(), row.size);
        EXPECT_EQ(book.size(row.role), row.size);
    }
    EXPECT_EQ(QFontInfo(book.wordmark()).family(), "Doto");
    EXPECT_EQ(QFontInfo(book.wordmark()).pixelSize(), 22);
    EXPECT_EQ(QFontInfo(book.mono(11)).family(), "DejaVu Sans Mono");
}

TEST_F(FontRegistryTest, DigitalRolesShowTextWithoutDiacritics) {
    FontBook book;
    EXPECT_EQ(book.text(QStringLiteral("Café Ñandú"), FontBook::TitleLarge), "Cafe Nandu");
    EXPECT_EQ(book.text(QStringLiteral("Café Ñandú"), FontBook::TitleMedium), "Cafe Nandu");
    EXPECT_EQ(book.text(QStringLiteral("Café Ñandú"), FontBook::BodyLarge), "Café Ñandú");
    EXPECT_EQ(book.text(QStringLiteral("Café Ñandú"), FontBook::HeadlineLarge), "Café Ñandú");
}

TEST_F(FontRegistryTest, AnUnknownNameOrSizeFallsBackWithoutFailing) {
    const QFontInfo info(
        FontRegistry::font("NoSuch-Font", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(info.family().isEmpty());
    EXPECT_EQ(info.pixelSize(), 1);
    EXPECT_EQ(QFontInfo(FontRegistry::font("Inter-Regular", 1e300)).pixelSize(), 4096);
}

TEST_F(FontRegistryTest, EveryMappedSymbolIsAGlyphOfTheSymbolFont) {
    QFont font(FontRegistry::iconFamily());
    font.setPixelSize(24);
    ASSERT_EQ(QFontInfo(font).family(), FontRegistry::iconFamily());
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(Icons::names().size(), static_cast<qsizetype>(SymbolIcons::all().size()));
    for (const SymbolIcons::Symbol& symbol : SymbolIcons::all()) {
        SCOPED_TRACE(symbol.name);
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(symbol.codePoint)));
        const QString glyph = Icons::glyph(
            QString::fromLatin1(symbol.name.data(), static_cast<qsizetype>(symbol.name.size())));
        ASSERT_EQ(glyph.size(), 1);
        EXPECT_EQ(glyph.at(0).unicode(), symbol.codePoint);
    }
    EXPECT_TRUE(Icons::glyph(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST(CommittedFonts, FontconfigReadsEachFileAsItsFamilyAndWeight) {
    ASSERT_TRUE(test::hasProgram("fc-query"));
    const char* sourceDir = std::getenv("VORRATA_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    // fontconfig's weight scale: 50 light, 80 regular, 180 demibold, 200 bold, 205 extrabold.
    const std::map<std::string, std::string> expected{
        {"Doto-ExtraBold.ttf", "Doto 205"},
        {"Oxanium-Light.ttf", "Oxanium 50"},
        {"Oxanium-Regular.ttf", "Oxanium 80"},
        {"Oxanium-SemiBold.ttf", "Oxanium 180"},
        {"Oxanium-Bold.ttf", "Oxanium 200"},
        {"Inter-Regular.ttf", "Inter 80"},
        {"InstrumentSerif-Regular.ttf", "Instrument Serif 80"},
        {"PermanentMarker-Regular.ttf", "Permanent Marker 80"},
    };
    const QDir folder(QString::fromUtf8(sourceDir) + "/resources/fonts");
    const QStringList files = folder.entryList({QStringLiteral("*.ttf")}, QDir::Files);
    ASSERT_EQ(static_cast<size_t>(files.size()), expected.size());
    for (const auto& [file, familyAndWeight] : expected) {
        SCOPED_TRACE(file);
        const test::ProcessResult result =
            test::runProcess({"fc-query", "-f", "%{family[0]} %{weight}",
                              folder.filePath(QString::fromStdString(file)).toStdString()});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, familyAndWeight);
        EXPECT_TRUE(folder.exists(QStringLiteral("licenses")));
    }
}

// Start-up registers the faces on a thread of its own while the main thread builds the models;
// the main thread's own call must then return with every face in, never with a part of them.
TEST(FontRegistryOnTwoThreads, TheSecondCallReturnsOnlyOnceEveryFaceIsIn) {
    std::jthread early([] { FontRegistry::registerAll(); });
    FontRegistry::registerAll();
    const QStringList families = QFontDatabase::families();
    for (const FontRegistry::Face& face : FontRegistry::faces()) {
        EXPECT_TRUE(families.contains(face.family)) << face.family.toStdString();
    }
}

TEST_F(FontRegistryTest, OnlyLettersOfJoiningScriptsJoin) {
    static const struct {
        const char* text;
        bool joins;
    } rows[] = {
        {"يا ليل", true},
        {"Café سلام", true},
        {"ܫܠܡܐ", true},   // Syriac
        {"ߒߞߏ", true},    // N'Ko
        {"ᠮᠣᠩᠭᠣᠯ", true}, // Mongolian
        {"שלום", false},  // Hebrew does not join
        {"Тёмная ночь", false},
        {"夜明けの街", false},
        {"١٢٣", false},                       // Arabic-Indic digits
        {"👨‍👩‍👧 Family", false}, // joined by zero-width joiners, which are no letters
        {"\u0640", false},                    // tatweel alone
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FontBook::joinsLetters(QString::fromUtf8(row.text)), row.joins) << row.text;
    }
}

// The faces that draw a script the font lacks: one glyph run per face, in line order.
std::vector<QGlyphRun> runsOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return {runs.begin(), runs.end()};
}

TEST_F(FontRegistryTest, ARolesLetterSpacingLeavesJoiningScriptsJoined) {
    const QString arabic = QString::fromUtf8("فيروز حداد");
    QFont spaced = FontRegistry::font(Fonts::oxaniumLight, 12);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);

    // Latin keeps the font as it is, spacing and all; Arabic without spacing keeps none (its
    // words take the space of the face that draws them, as every such name does).
    EXPECT_EQ(FontBook::forText(spaced, QStringLiteral("Harbour Lights")), spaced);
    const QFont unspaced = FontRegistry::font(Fonts::oxaniumLight, 12);
    EXPECT_EQ(FontBook::forText(unspaced, arabic).letterSpacing(), 0);

    const QFont fitted = FontBook::forText(spaced, arabic + QStringLiteral(" Live"));
    EXPECT_EQ(fitted.letterSpacing(), 0);
    // The Arabic is shaped by a face that has its joining forms, as wide as that face draws
    // it on its own: not set letter by letter, nor pulled apart by the spacing.
    QFont regularFallback = fitted;
    regularFallback.setFamilies({QStringLiteral("DejaVu Sans")});
    regularFallback.setWeight(QFont::Normal);
    const double shaped = QFontMetricsF(regularFallback).horizontalAdvance(arabic);
    EXPECT_NEAR(QFontMetricsF(fitted).horizontalAdvance(arabic), shaped, 1.0);
    EXPECT_GT(QFontMetricsF(spaced).horizontalAdvance(arabic), shaped + 10);
    // Its letters come from the fallback's regular face; the space between the words may be
    // the font's own.
    QStringList faces;
    for (const QGlyphRun& run : runsOf(arabic, fitted)) {
        faces.append(run.rawFont().familyName() + u' ' + run.rawFont().styleName());
    }
    EXPECT_TRUE(faces.contains(QStringLiteral("DejaVu Sans Book")))
        << faces.join(", ").toStdString();
    for (const QString& face : faces) {
        EXPECT_TRUE(face == u"DejaVu Sans Book" || face.startsWith(u"Oxanium"))
            << face.toStdString();
    }
}

// The space between two words in `font`: where the second word's first glyph stands minus where
// the first word's last glyph ends, laid out as the views lay out a name.
double wordGap(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const int space = static_cast<int>(text.indexOf(u' '));
    return line.cursorToX(space + 1) - line.cursorToX(space);
}

// A name whose every letter another face draws puts that face's own space between its words:
// a Greek or Cyrillic title in the display face, whose own space is a whole letter cell, reads
// with the space its letters' face gives them. A name the font draws a letter of keeps the
// font's space.
TEST_F(FontRegistryTest, WordsAnotherFaceDrawsTakeThatFacesSpace) {
    const QFont display = FontRegistry::font(Fonts::doto, 22);
    const QFont digital = FontRegistry::font(Fonts::dsDigital, 18);
    const QFont body = FontRegistry::font(Fonts::oxaniumLight, 14);
    QFont openSans;
    openSans.setFamilies({QStringLiteral("Open Sans")});
    openSans.setPixelSize(22);
    openSans.setWeight(QFont::ExtraBold);
    const double greekSpace = QFontMetricsF(openSans).horizontalAdvance(u' ');
    const double displaySpace = QFontMetricsF(display).horizontalAdvance(u' ');
    ASSERT_GT(displaySpace, 2 * greekSpace) << "the fixture needs the display face's wide space";

    static const struct {
        const char* text;
        int font; // 0 display, 1 digital, 2 body
        bool own; // the font's own space stays
    } rows[] = {
        {"Νίκος Παπαδόπουλος", 0, false}, {"Мария Иванова", 0, false},
        {"Harbour Lights", 0, true},      {"Νίκος & Friends", 0, true},
        {"ΘΆΛΑΣΣΑ 1999", 0, false},        {"Тёмная ночь", 1, false},
        {"Тёмная ночь", 2, false},        {"Tide 2", 2, true},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        const QFont& font = row.font == 0 ? display : row.font == 1 ? digital : body;
        SCOPED_TRACE(row.text);
        const QFont fitted = FontBook::forText(font, text);
        if (row.own) {
            EXPECT_EQ(fitted, font);
            continue;
        }
        const std::optional<double> wanted = FontBook::wordSpaceOf(font, text);
        ASSERT_TRUE(wanted.has_value());
        EXPECT_NEAR(wordGap(text, fitted), *wanted, 0.5);
        if (row.font == 0) {
            EXPECT_NEAR(*wanted, greekSpace, 0.5) << "the letters' face is Open Sans at 22";
            EXPECT_GT(wordGap(text, font), 2 * wordGap(text, fitted)) << "as it was drawn";
        }
    }
}

} // namespace
} // namespace vorrata
