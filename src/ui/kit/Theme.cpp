#include "ui/kit/Theme.h"

#include <QJSEngine>

#include <array>

namespace vorrata {
namespace {

QColor opaque(int r, int g, int b) {
    return QColor(r, g, b);
}

// The base layer: one opaque constant per role, except the shared white of textStrong and
// hoverFill. Function-local statics make each colour once, safely under concurrent first use.
const QColor& baseWhite() {
    static const QColor c = opaque(245, 245, 245);
    return c;
}

struct RoleEntry {
    const char* name;
    QColor (*color)();
};

const std::array<RoleEntry, 16>& roleTable() {
    static const std::array<RoleEntry, 16> table{{
        {"onAccent", &Theme::onAccent},
        {"magentaWash", &Theme::magentaWash},
        {"magentaTint", &Theme::magentaTint},
        {"background", &Theme::background},
        {"sheetFill", &Theme::sheetFill},
        {"fieldFill", &Theme::fieldFill},
        {"border", &Theme::border},
        {"divider", &Theme::divider},
        {"consoleFill", &Theme::consoleFill},
        {"searchFill", &Theme::searchFill},
        {"cardFill", &Theme::cardFill},
        {"textPrimary", &Theme::textPrimary},
        {"textStrong", &Theme::textStrong},
        {"textSecondary", &Theme::textSecondary},
        {"danger", &Theme::danger},
        {"hoverFill", &Theme::hoverFill},
    }};
    return table;
}

} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    return new Theme;
}

#define VORRATA_THEME_ROLE(name, r, g, b)                                                          \
    QColor Theme::name() {                                                                         \
        static const QColor c = opaque(r, g, b);                                                   \
        return c;                                                                                  \
    }

VORRATA_THEME_ROLE(onAccent, 0, 0, 0)
VORRATA_THEME_ROLE(magentaWash, 61, 10, 30)
VORRATA_THEME_ROLE(magentaTint, 255, 138, 176)
VORRATA_THEME_ROLE(background, 0, 0, 0)
VORRATA_THEME_ROLE(sheetFill, 12, 12, 16)
VORRATA_THEME_ROLE(fieldFill, 26, 26, 26)
VORRATA_THEME_ROLE(border, 42, 42, 42)
VORRATA_THEME_ROLE(divider, 58, 58, 70)
VORRATA_THEME_ROLE(consoleFill, 0, 0, 0)
VORRATA_THEME_ROLE(searchFill, 8, 8, 9)
VORRATA_THEME_ROLE(cardFill, 12, 12, 16)
VORRATA_THEME_ROLE(textSecondary, 192, 192, 192)
VORRATA_THEME_ROLE(danger, 255, 61, 61)
// Linux has no behind-window material; this dark grey under the panels' 0.55 black reads as
// the dimmed material did over a dark desktop.
VORRATA_THEME_ROLE(vibrancyFill, 22, 22, 26)

#undef VORRATA_THEME_ROLE

QColor Theme::textPrimary() {
    static const QColor c = opaque(245, 245, 245);
    return c;
}

QColor Theme::textStrong() {
    return baseWhite();
}

QColor Theme::hoverFill() {
    static const QColor c = [] {
        QColor white = baseWhite();
        white.setAlphaF(0.08f);
        return white;
    }();
    return c;
}

QStringList Theme::roleNames() {
    QStringList names;
    for (const RoleEntry& entry : roleTable()) {
        names.append(QString::fromLatin1(entry.name));
    }
    return names;
}

QColor Theme::role(const QString& name) {
    for (const RoleEntry& entry : roleTable()) {
        if (name == QLatin1String(entry.name)) {
            return entry.color();
        }
    }
    return {};
}

} // namespace vorrata
