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
#include <cmath>

namespace vorrata {
namespace {

static_assert(static_cast<int>(Fonts::Role::LabelMedium) == FontBook::LabelMedium);
static_assert(static_cast<int>(Fonts::Role::TitleLarge) == FontBook::TitleLarge);

// Ink within this much of the font's line is taken as inside it: a face's outline points are
// rounded to its grid, and a sliver would otherwise cost a whole pixel.
constexpr double kInkSlack = 0.05;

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
    const double up = std::max(0.0, std::ceil(inkAbove - ownLine.ascent() - kInkSlack));
    const double down = std::max(0.0, std::ceil(inkBelow - ownLine.descent() - kInkSlack));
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

QFont FontBook::named(const QString& designName, double size) const {
    const QByteArray bytes = designName.toUtf8();
    return FontRegistry::font(std::string_view(bytes.constData(), bytes.size()), size);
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

QFont FontBook::forText(const QFont& font, const QString& text) {
    if (!joinsLetters(text) || font.letterSpacing() == 0) {
        return font;
    }
    QFont fitted = font;
    fitted.setLetterSpacing(font.letterSpacingType(), 0);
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
