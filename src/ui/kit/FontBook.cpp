#include "ui/kit/FontBook.h"

#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QMetaEnum>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vorrata {
namespace {

static_assert(static_cast<int>(Fonts::Role::LabelMedium) == FontBook::LabelMedium);
static_assert(static_cast<int>(Fonts::Role::TitleLarge) == FontBook::TitleLarge);

// Ink within this much of the font's line is taken as inside it: a face's outline points are
// rounded to its grid, and a sliver would otherwise cost a whole pixel.
constexpr double kInkSlack = 0.05;

// Indexed by FontBook::Face.
constexpr std::array<std::string_view, 10> kFaceNames{
    Fonts::doto,           Fonts::dsDigital,       Fonts::oxaniumLight,
    Fonts::oxaniumRegular, Fonts::oxaniumSemiBold, Fonts::oxaniumBold,
    Fonts::inter,          Fonts::instrumentSerif, Fonts::sharpie,
    Fonts::monaco};
static_assert(kFaceNames.size() == FontBook::Monaco + 1);

// A face past the enumeration (only a number reaches that) draws as body text.
std::string_view faceDesignName(FontBook::Face face) {
    const auto index = static_cast<size_t>(face);
    return index < kFaceNames.size() ? kFaceNames[index] : Fonts::oxaniumLight;
}

Fonts::Role toRole(FontBook::Role role) {
    const int index = static_cast<int>(role);
    if (index < 0 || index >= static_cast<int>(Fonts::allRoles.size())) {
        return Fonts::Role::BodyMedium;
    }
    return Fonts::allRoles[static_cast<size_t>(index)];
}

// One line of the text laid out as the views' Text lays it out, or an invalid line.
QTextLine layOutLine(QTextLayout& layout) {
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

// How far the ink of the glyphs that faces other than the font's own draw in the line reaches
// above its baseline (first) and below it (second); 0 where there are none. The font's own
// letters are left out: they sit within the line their designer gave them.
std::pair<double, double> fallbackInk(const QTextLayout& layout, const QTextLine& line,
                                      const QFont& font) {
    const QString own = font.families().value(0, font.family());
    double above = 0;
    double below = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        if (face.familyName().compare(own, Qt::CaseInsensitive) == 0) {
            continue;
        }
        // A face of pictures (colour emoji) has no outlines, only each picture's box; asking
        // it for an outline would leave an empty glyph in its cache, which Text then draws.
        const bool pictures = !face.fontTable("CBLC").isEmpty() || !face.fontTable("sbix").isEmpty();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QRectF ink = pictures ? face.boundingRect(glyphs[i])
                                        : face.pathForGlyph(glyphs[i]).boundingRect();
            if (ink.isEmpty()) {
                continue;
            }
            const double baseline = positions[i].y() - line.ascent();
            above = std::max(above, -(baseline + ink.top()));
            below = std::max(below, baseline + ink.bottom());
        }
    }
    return {above, below};
}

// The characters of `text` whose scripts fill the em square (Han, kana, Hangul, Bopomofo): they
// stand from below the baseline to above the capitals, where a letter of an alphabet sits
// between the two.
QString squareCharacters(const QString& text) {
    QString square;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            square.append(QString::fromUcs4(&c, 1));
            break;
        default:
            break;
        }
    }
    return square;
}

} // namespace

FontBook::LineFit FontBook::fit(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        return {};
    }
    QTextLayout own(QStringLiteral("x"), font);
    const QTextLine ownLine = layOutLine(own);
    QTextLayout layout(text, font);
    const QTextLine line = layOutLine(layout);
    if (!line.isValid() || !ownLine.isValid()) {
        return {};
    }
    const auto [inkAbove, inkBelow] = fallbackInk(layout, line, font);
    // Whole pixels, so the baseline moves by whole pixels and a line the other faces do not
    // reach past is exactly a line of the font's own letters.
    double up = std::max(0.0, std::ceil(inkAbove - ownLine.ascent() - kInkSlack));
    double down = std::max(0.0, std::ceil(inkBelow - ownLine.descent() - kInkSlack));
    // The font's letters leave air above their capitals and below their baseline, which keeps
    // two lines apart; ideographs and syllables fill that air with ink. Their line grows by
    // what they take of it, so it keeps the air of a line of the font's own letters.
    if (const QString square = squareCharacters(text); !square.isEmpty()) {
        QTextLayout squareLayout(square, font);
        const QTextLine squareLine = layOutLine(squareLayout);
        if (squareLine.isValid()) {
            const auto [squareAbove, squareBelow] = fallbackInk(squareLayout, squareLine, font);
            QFont alone = font;
            alone.setFamilies({font.families().value(0, font.family())});
            const double capitals = QFontMetricsF(alone).capHeight();
            up = std::max(up, std::ceil(squareAbove - capitals - kInkSlack));
            down = std::max(down, std::ceil(squareBelow - kInkSlack));
        }
    }
    const double above = line.ascent() - ownLine.ascent();
    // Text rounds a line's height up to whole pixels; what lies below takes up the difference.
    const double below = std::ceil(line.height()) - std::ceil(ownLine.height()) - above;
    return {up, down, up - above, down - below};
}

FontBook::FontBook(QObject* parent) : QObject(parent) {}

FontBook* FontBook::create(QQmlEngine*, QJSEngine*) {
    return new FontBook;
}

QFont FontBook::font(Role role) const {
    const Fonts::Role r = toRole(role);
    return FontRegistry::font(Fonts::fontName(r), Fonts::size(r));
}

double FontBook::size(Role role) const {
    return Fonts::size(toRole(role));
}

QString FontBook::text(const QString& text, Role role) const {
    const QByteArray bytes = text.toUtf8();
    const std::string shown =
        Fonts::text(std::string_view(bytes.constData(), bytes.size()), toRole(role));
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString FontBook::fontName(Role role) const {
    const std::string_view name = Fonts::fontName(toRole(role));
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QFont FontBook::named(Face face, double size) const {
    return FontRegistry::font(faceDesignName(face), size);
}

QString FontBook::faceName(Face face) const {
    const std::string_view name = faceDesignName(face);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QFont FontBook::mono(double size) const {
    return FontRegistry::font(Fonts::monaco, size);
}

double FontBook::topPadding(const QString& text, const QFont& font) const {
    return fit(text, font).topPadding;
}

double FontBook::bottomPadding(const QString& text, const QFont& font) const {
    return fit(text, font).bottomPadding;
}

bool FontBook::joinsLetters(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::joiningType(c)) {
        case QChar::Joining_Dual:
        case QChar::Joining_Right:
        case QChar::Joining_Left:
            return true;
        default:
            break;
        }
    }
    return false;
}

std::optional<double> FontBook::wordSpaceOf(const QFont& font, const QString& text) {
    const QString own = font.families().value(0, font.family());
    QFont alone = font;
    alone.setFamilies({own});
    const QRawFont ownFace = QRawFont::fromFont(alone);
    bool anyLetter = false;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isLetter(c)) {
            continue;
        }
        if (ownFace.isValid() && ownFace.supportsCharacter(c)) {
            return std::nullopt; // the font draws words of its own here
        }
        anyLetter = true;
    }
    if (!anyLetter) {
        return std::nullopt;
    }
    QTextLayout layout(text, font);
    (void)layOutLine(layout);
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        if (face.familyName().compare(own, Qt::CaseInsensitive) == 0) {
            continue;
        }
        const QList<quint32> space = face.glyphIndexesForString(QStringLiteral(" "));
        if (space.size() != 1 || space.front() == 0) {
            continue; // a face of pictures has no space of its own
        }
        const QList<QPointF> advance =
            face.advancesForGlyphIndexes(space, QRawFont::UseDesignMetrics);
        return advance.isEmpty() ? std::nullopt : std::optional<double>(advance.front().x());
    }
    return std::nullopt;
}

QFont FontBook::forText(const QFont& font, const QString& text) {
    QFont fitted = font;
    if (joinsLetters(text) && font.letterSpacing() != 0) {
        fitted.setLetterSpacing(font.letterSpacingType(), 0);
    }
    // Words another face draws are set apart as that face sets them, not by the font's own
    // space (the display face's is a whole letter cell wide).
    if (const std::optional<double> wanted = wordSpaceOf(font, text)) {
        QFont alone = font;
        alone.setFamilies({font.families().value(0, font.family())});
        const QRawFont ownFace = QRawFont::fromFont(alone);
        const QList<quint32> space = ownFace.glyphIndexesForString(QStringLiteral(" "));
        const QList<QPointF> advance =
            ownFace.advancesForGlyphIndexes(space, QRawFont::UseDesignMetrics);
        if (!advance.isEmpty()) {
            const double spacing = *wanted - advance.front().x();
            if (std::abs(spacing - font.wordSpacing()) > 0.01) {
                fitted.setWordSpacing(spacing);
            }
        }
    }
    return fitted;
}

QStringList FontBook::roleNames() const {
    const QMetaEnum roles = QMetaEnum::fromType<Role>();
    QStringList names;
    for (int i = 0; i < roles.keyCount(); ++i) {
        QString name = QString::fromLatin1(roles.key(i));
        name[0] = name[0].toLower();
        names.append(name);
    }
    return names;
}

QFont FontBook::wordmark() const {
    return FontRegistry::font(Fonts::doto, Fonts::wordmarkSize);
}

QString FontBook::iconFamily() const {
    return FontRegistry::iconFamily();
}

} // namespace vorrata
