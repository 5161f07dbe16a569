/*
 * Holds the accent, the glow switch, the hold on effects and the artwork version in one
 * process-wide object that C++ and QML share. Setters compare before they store and signal, so a
 * binding that writes back the same value ends there. The accent's colours are worked out from the
 * stored accent on each read, which is why the accent's signal alone announces them all. Accents
 * arriving from outside pass through a range check before they reach the tables.
 */
#include "ui/kit/Env.h"

#include "ui/kit/Theme.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace vorrata {

// Accents are cast between the two enums by position, so both must keep the same order. These
// checks pin the last and first entries; a swap between them would still compile.
static_assert(static_cast<int>(AccentColor::White) == Env::White);
static_assert(static_cast<int>(AccentColor::Magenta) == Env::Magenta);

QColor colorFromRgb(uint32_t rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

namespace {

constexpr double kEdgeAlpha = 0.6;
constexpr double kWashAlpha = 0.3;

AccentColor toCase(Env::Accent accent) {
    const int index = static_cast<int>(accent);
    // An enum argument can carry any integer, for instance -1 from a failed accentFromStoredText,
    // so both ends are checked before indexing.
    if (index < 0 || index >= static_cast<int>(AccentColors::allCases.size())) {
        return AccentColors::defaultAccent;
    }
    return AccentColors::allCases[static_cast<size_t>(index)];
}

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

Env::Env(QObject* parent) : QObject(parent) {}

Env& Env::instance() {
    // Never deleted, so it outlives every engine and no destructor runs at exit.
    static Env* const env = new Env(nullptr);
    return *env;
}

Env* Env::create(QQmlEngine*, QJSEngine*) {
    Env* env = &instance();
    // Without this the engine could take ownership of the singleton and delete it, leaving
    // instance() with a dangling reference.
    QJSEngine::setObjectOwnership(env, QJSEngine::CppOwnership);
    return env;
}

void Env::setAccent(Accent accent) {
    // An out-of-range value from QML counts as the default rather than indexing past the table.
    const auto stored = static_cast<Accent>(static_cast<int>(toCase(accent)));
    // Compared after the range check, so an out-of-range value signals nothing when the default
    // accent is already set.
    if (stored == mAccent) {
        return;
    }
    mAccent = stored;
    emit accentChanged();
}

AccentColor Env::accentColorCase() const noexcept {
    return toCase(mAccent);
}

void Env::setNeonGlow(bool on) {
    if (on == mNeonGlow) {
        return;
    }
    mNeonGlow = on;
    emit neonGlowChanged();
}

void Env::setEffectsHeld(bool held) {
    if (held == mEffectsHeld) {
        return;
    }
    mEffectsHeld = held;
    emit effectsHeldChanged();
}

QColor Env::accentColor() const {
    return colorOf(mAccent);
}

QColor Env::accentDarkShade() const {
    return darkShadeOf(mAccent);
}

QColor Env::accentEdge() const {
    return Theme::withAlpha(accentColor(), kEdgeAlpha);
}

QColor Env::accentWash() const {
    return Theme::withAlpha(accentDarkShade(), kWashAlpha);
}

QVariantList Env::accents() const {
    QVariantList list;
    for (AccentColor accent : AccentColors::allCases) {
        list.append(static_cast<int>(accent));
    }
    return list;
}

QColor Env::colorOf(Accent accent) const {
    return colorFromRgb(AccentColors::rgb(toCase(accent)));
}

QColor Env::darkShadeOf(Accent accent) const {
    return colorFromRgb(AccentColors::darkShadeRgb(toCase(accent)));
}

QString Env::labelOf(Accent accent) const {
    return toQString(AccentColors::label(toCase(accent)));
}

QString Env::storedTextOf(Accent accent) const {
    return toQString(AccentColors::storedText(toCase(accent)));
}

int Env::accentFromStoredText(const QString& text) const {
    const QByteArray bytes = text.toUtf8();
    // The view points into `bytes`, which has to stay alive through the call.
    const auto accent =
        AccentColors::fromStoredText(std::string_view(bytes.constData(), bytes.size()));
    return accent ? static_cast<int>(*accent) : -1;
}

QColor Env::accentGlyphColor() const {
    return colorFromRgb(AccentColors::glyphRgb(accentColorCase()));
}

void Env::setArtworkVersion(double version) {
    if (version == mArtworkVersion) {
        return;
    }
    mArtworkVersion = version;
    emit artworkVersionChanged();
}

} // namespace vorrata
