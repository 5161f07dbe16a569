#include "ui/kit/FontBook.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

// Names whose faces reach past the body face's line, and Latin ones with its descenders.
const char* const kNames[] = {
    "夜の東京",
    "東京オーケストラ",
    "김민지 서울의 밤",
    "王菲菲 北京之春",
    "Νίκος Παπαδόπουλος",
    "ΘΆΛΑΣΣΑ Ψυχή μου",
    "Мария Иванова",
    "Щедрый Ёлочка Дўф",
    "Night Moods ❤️ 👨‍👩‍👧",
    "Z̤͔ͧ̑̓ä͖̭̈̇lͮ̒ͫǧ̗͚̚o̙̔ͮ̇͐̇",
    "Jumping gypsy quay",
};

bool drawnByItsFontAlone(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.rawFont().familyName() != font.families().value(0)) {
            return false;
        }
    }
    return true;
}

// One line as a NameText set it: its box (y and height, in the parent's coordinates) and the
// ink of each glyph, every face's, where the line's baseline puts it.
struct SetLine {
    double top = 0;
    double bottom = 0;
    std::vector<QRectF> ink;
};

SetLine inkOf(const QString& text, const QFont& font, double top, double height,
              double baselineOffset) {
    SetLine set{top, top + height, {}};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            QRectF glyph = face.pathForGlyph(glyphs[i]).boundingRect();
            if (glyph.isEmpty()) {
                glyph = face.boundingRect(glyphs[i]);
            }
            if (!glyph.isEmpty()) {
                set.ink.push_back(glyph.translated(
                    positions[i].x(), top + baselineOffset + positions[i].y() - line.ascent()));
            }
        }
    }
    return set;
}

// How much the ink of two lines overlaps (the largest height of an intersection of a glyph of
// each); 0 where none touch.
double overlap(const SetLine& upper, const SetLine& lower) {
    double most = 0;
    for (const QRectF& a : upper.ink) {
        for (const QRectF& b : lower.ink) {
            const QRectF both = a.intersected(b);
            if (!both.isEmpty()) {
                most = std::max(most, both.height());
            }
        }
    }
    return most;
}

// An album cell's, a song row's and the details header's two lines, the lower set at the
// upper's bottom, as the views set them.
class NameLineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { FontRegistry::registerAll(); }

    NameLineTest() { mEngine.addImportPath(QStringLiteral("qrc:/")); }

    std::pair<SetLine, SetLine> stack(const QString& upperText, const QFont& upperFont,
                                      const QString& lowerText, const QFont& lowerFont) {
        QQmlComponent component(&mEngine);
        component.setData("import QtQuick\nimport Vorrata\n"
                          "Item {\n"
                          "  property alias upper: upperLine\n"
                          "  property alias lower: lowerLine\n"
                          "  NameText { id: upperLine; y: 100 }\n"
                          "  NameText { id: lowerLine; y: upperLine.y + upperLine.height }\n"
                          "}",
                          QUrl(QStringLiteral("qrc:/name-line-test/Stack.qml")));
        std::unique_ptr<QObject> root(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root) {
            return {};
        }
        auto* upper = root->property("upper").value<QQuickItem*>();
        auto* lower = root->property("lower").value<QQuickItem*>();
        upper->setProperty("face", upperFont);
        upper->setProperty("text", upperText);
        lower->setProperty("face", lowerFont);
        lower->setProperty("text", lowerText);
        auto set = [](QQuickItem* item, const QString& text, const QFont& font) {
            return inkOf(text, font, item->y(), item->height(), item->baselineOffset());
        };
        return {set(upper, upperText, upperFont), set(lower, lowerText, lowerFont)};
    }

    QQmlEngine mEngine;
};

struct Pairing {
    const char* where;
    QFont upper;
    QFont lower;
};

std::vector<Pairing> pairings() {
    return {
        {"album cell", FontRegistry::font(Fonts::oxaniumLight, 14),
         FontRegistry::font(Fonts::oxaniumLight, 12)},
        {"song row", FontRegistry::font(Fonts::oxaniumRegular, 14),
         FontRegistry::font(Fonts::oxaniumLight, 12)},
        {"details header", FontRegistry::font(Fonts::dsDigital, 18),
         FontRegistry::font(Fonts::oxaniumLight, 16)},
    };
}

// Whatever the scripts of the two names, the lower line's ink never reaches the upper's, and
// what another face draws stays within its own line's box.
TEST_F(NameLineTest, TwoStackedLinesNeverDrawIntoEachOther) {
    for (const Pairing& pairing : pairings()) {
        for (const char* upperName : kNames) {
            for (const char* lowerName : kNames) {
                const QString upperText = QString::fromUtf8(upperName);
                const QString lowerText = QString::fromUtf8(lowerName);
                SCOPED_TRACE(std::string(pairing.where) + ": " + upperName + " over " + lowerName);
                const auto [upper, lower] =
                    stack(upperText, pairing.upper, lowerText, pairing.lower);
                EXPECT_LE(upper.bottom, lower.top);
                EXPECT_EQ(overlap(upper, lower), 0.0);
            }
        }
    }
}

// A name the font draws alone keeps a line of the font's own letters exactly, so the views'
// Latin names stand where they stood; another face grows the box only by whole pixels.
TEST_F(NameLineTest, OnlyWhatOtherFacesReachPastGrowsTheBox) {
    for (const Pairing& pairing : pairings()) {
        for (const QFont& font : {pairing.upper, pairing.lower}) {
            const auto [own, unused] = stack(QStringLiteral("x"), font, QStringLiteral("x"), font);
            for (const char* name :
                 {"Jumping gypsy quay", "Harbour Lights", "Zoë & the Naïves Ñandú", "Déjà Vu"}) {
                const QString text = QString::fromUtf8(name);
                if (!drawnByItsFontAlone(text, font)) {
                    continue; // the digital face has no accented letters
                }
                SCOPED_TRACE(std::string(pairing.where) + ": " + name);
                const FontBook::LineFit fit = FontBook::fit(text, font);
                EXPECT_EQ(fit.topPadding, 0);
                EXPECT_EQ(fit.bottomPadding, 0);
                const auto [line, unusedToo] = stack(text, font, text, font);
                EXPECT_EQ(line.bottom - line.top, own.bottom - own.top);
            }
            for (const char* name : kNames) {
                SCOPED_TRACE(std::string(pairing.where) + ": " + name);
                const QString text = QString::fromUtf8(name);
                const FontBook::LineFit fit = FontBook::fit(text, font);
                EXPECT_EQ(fit.grownAbove, std::round(fit.grownAbove));
                EXPECT_EQ(fit.grownBelow, std::round(fit.grownBelow));
                const auto [line, unusedToo] = stack(text, font, text, font);
                EXPECT_DOUBLE_EQ(line.bottom - line.top,
                                 own.bottom - own.top + fit.grownAbove + fit.grownBelow);
            }
        }
    }
}

// The air between the two lines' ink: from the lowest ink of the upper line to the highest of
// the lower one.
double inkGap(const SetLine& upper, const SetLine& lower) {
    double bottom = -1e9;
    double top = 1e9;
    for (const QRectF& ink : upper.ink) {
        bottom = std::max(bottom, ink.bottom());
    }
    for (const QRectF& ink : lower.ink) {
        top = std::min(top, ink.top());
    }
    return top - bottom;
}

// Chinese, Japanese and Korean names fill their em square, from below the baseline to above the
// capitals: stacked, with each other or with Latin, they keep at least the air two Latin names
// without descenders keep (a line grows by whole pixels, so up to two pixels more), where they
// drew all but into each other.
TEST_F(NameLineTest, IdeographsKeepTheAirOfTheFontsOwnLetters) {
    for (const Pairing& pairing : pairings()) {
        const auto [latinUpper, latinLower] =
            stack(QStringLiteral("Tide"), pairing.upper, QStringLiteral("Ann"), pairing.lower);
        const double latin = inkGap(latinUpper, latinLower);
        for (const auto& [upperName, lowerName] :
             {std::pair{"夜の東京", "東京オーケストラ"}, {"김민지 서울의 밤", "王菲菲 北京之春"},
              {"月亮代表我的心", "Ann"}, {"Tide", "王菲菲"}}) {
            SCOPED_TRACE(std::string(pairing.where) + ": " + upperName + " over " + lowerName);
            const auto [upper, lower] = stack(QString::fromUtf8(upperName), pairing.upper,
                                              QString::fromUtf8(lowerName), pairing.lower);
            const double gap = inkGap(upper, lower);
            EXPECT_GE(gap, latin - 0.5) << "Latin keeps " << latin;
            EXPECT_LE(gap, latin + 2) << "Latin keeps " << latin;
        }
    }
}

// The fixture shows the fault: set in boxes of the font's own line, as they were, a Japanese
// artist under a title with descenders or in Cyrillic, and a Cyrillic one under descenders,
// draw into each other.
TEST_F(NameLineTest, LinesOfTheFontsOwnHeightWouldCollide) {
    const QFont title = FontRegistry::font(Fonts::oxaniumLight, 14);
    const QFont artist = FontRegistry::font(Fonts::oxaniumLight, 12);
    auto ownBox = [](const QString& text, const QFont& font, double top) {
        QTextLayout own(QStringLiteral("x"), font);
        QTextOption option;
        option.setUseDesignMetrics(true);
        own.setTextOption(option);
        own.beginLayout();
        const QTextLine line = own.createLine();
        own.endLayout();
        return inkOf(text, font, top, std::ceil(line.height()), line.ascent());
    };
    int collided = 0;
    for (const auto& [upperName, lowerName] :
         {std::pair{"Jumping gypsy quay", "夜の東京"}, {"Мария Иванова", "東京オーケストラ"},
          {"Jumping gypsy quay", "Щедрый Ёлочка Дўф"}}) {
        const SetLine upper = ownBox(QString::fromUtf8(upperName), title, 0);
        const SetLine lower = ownBox(QString::fromUtf8(lowerName), artist, upper.bottom);
        if (overlap(upper, lower) > 0) {
            ++collided;
        }
    }
    EXPECT_EQ(collided, 3);
}

} // namespace
} // namespace vorrata
