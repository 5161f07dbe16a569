#include "ui/kit/FontBook.h"

#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"

#include <QFontMetricsF>
#include <QMetaEnum>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorrata {
namespace {

static_assert(static_cast<int>(Fonts::Role::LabelMedium) == FontBook::LabelMedium);
static_assert(static_cast<int>(Fonts::Role::TitleLarge) == FontBook::TitleLarge);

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

// How far one line of the text, laid out as the views' Text does, reaches past a line of the
// font's own letters (first above, second below). The two lines are measured alike, so the
// rounding a layout applies to a face's metrics cancels out.
std::pair<double, double> lineOverflow(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        return {0, 0};
    }
    QTextLayout own(QStringLiteral("x"), font);
    const QTextLine ownLine = layOutLine(own);
    QTextLayout layout(text, font);
    const QTextLine line = layOutLine(layout);
    if (!line.isValid() || !ownLine.isValid()) {
        return {0, 0};
    }
    const double above = std::max(0.0, line.ascent() - ownLine.ascent());
    // Text rounds a line's height up to whole pixels; what lies below takes up the difference,
    // so the box keeps the height of a line of the font's own letters.
    const double below = std::ceil(line.height()) - std::ceil(ownLine.height()) - above;
    return {above, std::max(0.0, below)};
}

} // namespace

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

double FontBook::ascentOverflow(const QString& text, const QFont& font) const {
    return lineOverflow(text, font).first;
}

double FontBook::descentOverflow(const QString& text, const QFont& font) const {
    return lineOverflow(text, font).second;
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
