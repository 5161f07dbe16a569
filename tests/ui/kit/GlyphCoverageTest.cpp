#include "ui/kit/FontBook.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

// Names as a library holds them: every script the views must draw, emoji with variation
// selectors and joiner sequences, and marks stacked on a letter, the rarer ones (the medieval
// superscript letters, the marks of U+0350 and beyond) that only the last fallback face has.
const char* const kNames[] = {
    "東京オーケストラ",         // Japanese: kanji and katakana
    "夜明けの街",               // hiragana
    "王菲菲 月亮代表我的心",    // Chinese
    "김민지 서울의 밤",         // Korean
    "МАРИЯ ИВАНОВА",            // Cyrillic capitals
    "Мария Иванова Ёлочка",     // Cyrillic
    "Νίκος Παπαδόπουλος",       // Greek
    "ΘΆΛΑΣΣΑ ΨΥΧΉ",             // Greek capitals
    "فيروز حداد ليالي القاهرة", // Arabic
    "Zoë & the Naïves Ñandú",   // accented Latin
    "Ærøskøbing Ålborg Łódź Şişli",
    "Night Moods ❤️ ☀️",                // emoji with the emoji variation selector
    "👩‍🎤 Star ✨",                     // a joiner sequence
    "👨‍👩‍👧 Family 🏳️‍🌈", // a family and a flag sequence
    // marks stacked above and below letters; a precomposed letter with more marks
    "Z̤͔ͧ̑̓ä͖̭̈̇lͮ̒ͫǧ̗͚̚o̙̔ͮ̇͐̇",
    "Ḁ̶̧̛̗̲ͅ Stack",
};

class GlyphCoverageTest : public testing::Test {
protected:
    static void SetUpTestSuite() { FontRegistry::registerAll(); }
};

TEST_F(GlyphCoverageTest, TheFallbackFacesAreInstalled) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : FontRegistry::fallbackFamilies()) {
        EXPECT_TRUE(installed.contains(family))
            << family.toStdString() << " is missing (scripts/setup installs it)";
    }
}

// Glyph 0 is a face's .notdef, the box drawn for a character no face has.
TEST_F(GlyphCoverageTest, EveryCharacterOfEveryNameIsDrawnInEveryRole) {
    FontBook book;
    for (const Fonts::Role role : Fonts::allRoles) {
        const auto bookRole = static_cast<FontBook::Role>(role);
        const QFont font = book.font(bookRole);
        for (const char* name : kNames) {
            const QString shown = book.text(QString::fromUtf8(name), bookRole);
            SCOPED_TRACE(std::string(Fonts::fontName(role)) + " " + shown.toStdString());
            QTextLayout layout(shown, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            int glyphs = 0;
            for (const QGlyphRun& run : layout.glyphRuns()) {
                for (const quint32 glyph : run.glyphIndexes()) {
                    ++glyphs;
                    EXPECT_NE(glyph, 0U) << "a box in " << run.rawFont().familyName().toStdString();
                }
            }
            EXPECT_GT(glyphs, 0);
        }
    }
}

// A space must read as one: at least a fifth of the size between two words.
TEST_F(GlyphCoverageTest, TwoWordsStandApartInEveryRole) {
    FontBook book;
    for (const Fonts::Role role : Fonts::allRoles) {
        const auto bookRole = static_cast<FontBook::Role>(role);
        SCOPED_TRACE(std::string(Fonts::fontName(role)));
        const QFontMetricsF metrics(book.font(bookRole));
        for (const auto& [first, second] : {std::pair{"GRAND", "PIANO"}, {"Rhythm", "Section"}}) {
            const QString a = QString::fromLatin1(first);
            const QString b = QString::fromLatin1(second);
            const double gap = metrics.horizontalAdvance(a + ' ' + b) -
                               metrics.horizontalAdvance(a) - metrics.horizontalAdvance(b);
            EXPECT_GE(gap, Fonts::size(role) / 5) << first << " " << second;
        }
    }
}

} // namespace
} // namespace vorrata
