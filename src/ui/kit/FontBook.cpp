#include "ui/kit/FontBook.h"

#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"

#include <QFontMetricsF>
#include <QMetaEnum>
#include <QTextLayout>

#include <algorithm>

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

// How far one line of the text, laid out as the views' Text does, reaches past the font's
// own ascent (first) and descent (second).
std::pair<double, double> lineOverflow(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        return {0, 0};
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return {0, 0};
    }
    const QFontMetricsF own(font);
    return {std::max(0.0, line.ascent() - own.ascent()),
            std::max(0.0, line.descent() - own.descent())};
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
