/*
 * Makes each palette colour on the first call of its accessor and hands out copies, so QML
 * properties, C++ painters and lookups by name agree. Accessors for plain channel values mostly
 * come from a macro, while panelGround and hoverFill are derived from other colours. A table of
 * names and accessors serves roleNames and role, and holds only part of the palette. withAlpha and
 * contrastRatio work on whatever colours they are given.
 */
#include "ui/kit/Theme.h"

#include <QJSEngine>

#include <algorithm>
#include <array>
#include <cmath>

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

// Holds the accessor and not a colour, so building the table makes no colours.
struct RoleEntry {
    const char* name;
    QColor (*color)();
};

// The row order is the order roleNames reports. The array size has to follow the rows: one row too
// many does not compile, while one too few leaves an entry of null pointers.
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

// Instances hold no colours of their own, since the accessors are static, so any two report the
// same palette.
Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    return new Theme;
}

// Defines one accessor from channel values, which must lie in 0 to 255 or QColor makes an invalid
// colour.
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
VORRATA_THEME_ROLE(placeholderText, 106, 106, 106)
VORRATA_THEME_ROLE(sheetPlaceholderText, 112, 112, 112)
VORRATA_THEME_ROLE(panelFill, 7, 7, 10)
VORRATA_THEME_ROLE(panelEdge, 28, 28, 36)
VORRATA_THEME_ROLE(sectionDivider, 26, 26, 26)
VORRATA_THEME_ROLE(lyricsPast, 125, 131, 140)
VORRATA_THEME_ROLE(lyricsAhead, 93, 99, 108)

#undef VORRATA_THEME_ROLE

QColor Theme::panelGround() {
    static const QColor c = [] {
        const QColor fill = vibrancyFill();
        const auto dimmed = [](int channel) {
            // Black at 0.55 over a colour leaves 0.45 of each channel. The fill 22, 22, 26 gives
            // 9.9, 9.9 and 11.7, so the ground is 10, 10, 12.
            return static_cast<int>(std::lround(channel * (1.0 - kPanelDimming)));
        };
        return opaque(dimmed(fill.red()), dimmed(fill.green()), dimmed(fill.blue()));
    }();
    return c;
}

// Has the same value as the white behind textStrong and hoverFill but is a separate constant, so
// changing one leaves the other as it is.
QColor Theme::textPrimary() {
    static const QColor c = opaque(245, 245, 245);
    return c;
}

QColor Theme::textStrong() {
    return baseWhite();
}

QColor Theme::hoverFill() {
    static const QColor c = [] {
        // A copy, so the alpha set here does not reach textStrong.
        QColor white = baseWhite();
        white.setAlphaF(0.08f);
        return white;
    }();
    return c;
}

QColor Theme::knobShadow() {
    static const QColor c = [] {
        QColor black(0, 0, 0);
        black.setAlphaF(0.35f);
        return black;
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
    // Names are matched exactly, including case. Colours that have a property but no table row,
    // such as panelGround, end here too.
    return {};
}

QColor Theme::withAlpha(const QColor& color, double alpha) {
    // Converting first gives an RGB result even for a colour specified in another model such as
    // HSV.
    QColor out = color.toRgb();
    out.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return out;
}

double Theme::contrastRatio(const QColor& text, const QColor& ground) {
    // Relative luminance of an sRGB colour: each channel linearised, then weighted.
    const auto luminance = [](double red, double green, double blue) {
        const auto linear = [](double channel) {
            // The sRGB curve is a straight line near black and a power above it; channels run from
            // 0 to 1 here.
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
    };
    const double alpha = text.alphaF();
    const auto blend = [alpha](double over, double under) {
        return over * alpha + under * (1 - alpha);
    };
    // The blend uses the encoded channels, before they are linearised. White at alpha 0.5 over
    // black becomes channels of 0.5, a luminance of about 0.214 and a ratio of about 5.3.
    const double shown =
        luminance(blend(text.redF(), ground.redF()), blend(text.greenF(), ground.greenF()),
                  blend(text.blueF(), ground.blueF()));
    const double under = luminance(ground.redF(), ground.greenF(), ground.blueF());
    // Taking the larger value on top makes the ratio at least 1 for light or dark text alike. The
    // 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(shown, under) + 0.05) / (std::min(shown, under) + 0.05);
}

} // namespace vorrata
