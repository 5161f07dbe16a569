/*
 * Answers the neon views' drawing questions from the arguments alone: halo opacities, glow radii,
 * slider fractions and a menu row's light and colour. The methods share no state and need no order
 * of calls. One answer can feed another, as rowLit()'s result fits rowTextColor()'s `lit`.
 */
#include "ui/kit/NeonStyle.h"

#include "base/UnicodeText.h"
#include "ui/kit/SliderFraction.h"

#include <algorithm>

namespace vorrata {

NeonStyle::NeonStyle(QObject* parent) : QObject(parent) {}

bool NeonStyle::drawsEffects(int api) noexcept {
    // An unknown API counts as drawing no effects, though halosFromPictures() is false for it too.
    return api != QSGRendererInterface::Software && api != QSGRendererInterface::Unknown;
}

double NeonStyle::innerHaloOpacity(double alpha, bool on) noexcept {
    // An alpha of 0.5 gives 0.8; from 0.7 up the sum is held at 1.
    return on ? std::min(1.0, alpha + 0.3) : kOff;
}

double NeonStyle::outerHaloOpacity(double alpha, bool on) noexcept {
    return on ? alpha : kOff;
}

double NeonStyle::glowRadius(FontBook::Role role) noexcept {
    switch (role) {
    case FontBook::DisplayMedium:
        return 16;
    case FontBook::HeadlineLarge:
    case FontBook::HeadlineMedium:
        return 8.8;
    case FontBook::TitleLarge:
    case FontBook::TitleMedium:
        return 7.2;
    case FontBook::BodyLarge:
        return 6.4;
    case FontBook::BodyMedium:
    case FontBook::LabelLarge:
        return 5.6;
    case FontBook::BodySmall:
    case FontBook::LabelMedium:
        return 4.8;
    }
    return 4.8;
}

QString NeonStyle::displayText(const QString& text, bool strips) {
    return strips ? QString::fromStdString(foldDiacritics(text.toStdString())) : text;
}

double NeonStyle::sliderShown(double value) noexcept {
    return SliderFraction::shown(value);
}

double NeonStyle::sliderAtPointer(double x, double width) noexcept {
    return SliderFraction::atPointer(x, width);
}

bool NeonStyle::rowLit(bool enabled, bool forced, bool hovered, bool flickerOn) noexcept {
    // `forced` skips both hover and flicker, but a disabled row stays dark even then.
    return enabled && (forced || (hovered && flickerOn));
}

QColor NeonStyle::rowTextColor(bool enabled, bool lit, const QColor& accent) {
    if (!enabled) {
        QColor grey(0xC0, 0xC0, 0xC0);
        grey.setAlphaF(0.5f);
        return grey;
    }
    return lit ? accent : QColor(0xF5, 0xF5, 0xF5);
}

} // namespace vorrata
