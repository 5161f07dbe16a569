#pragma once

#include "ui/kit/AccentColor.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/**
 * The two values every view reads from its surroundings: the accent and the glow switch. One
 * per process (the program has one window); the application installs the settings' values
 * into it, and a view outside any installed surroundings sees the defaults (magenta, glow
 * on). The accent's colours are looked up on every read, never stored. Main thread only.
 */
class Env final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Accent accent READ accent WRITE setAccent NOTIFY accentChanged FINAL)
    Q_PROPERTY(bool neonGlow READ neonGlow WRITE setNeonGlow NOTIFY neonGlowChanged FINAL)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY accentChanged FINAL)
    Q_PROPERTY(QColor accentDarkShade READ accentDarkShade NOTIFY accentChanged FINAL)
    /** The accent as a thin edge: a selected row's, a focused field's or a slider's at 0.6. */
    Q_PROPERTY(QColor accentEdge READ accentEdge NOTIFY accentChanged FINAL)
    /** The accent's dark shade as a fill under a selected or playing row, at 0.3. */
    Q_PROPERTY(QColor accentWash READ accentWash NOTIFY accentChanged FINAL)
    /** The library's artwork generation, part of every artwork request; the application
     *  binds it to the library model's artwork token. */
    Q_PROPERTY(double artworkVersion READ artworkVersion WRITE setArtworkVersion NOTIFY
                   artworkVersionChanged FINAL)
    /** The glyph colour that stands out on a circle filled with the accent. */
    Q_PROPERTY(QColor accentGlyphColor READ accentGlyphColor NOTIFY accentChanged FINAL)
    /** Whether the views hold back their shader effects (halos, shadows, masks): the program
     *  holds them until its window's first frame is on screen and their types have loaded,
     *  so neither the effects' module nor their offscreen passes stand before that frame.
     *  Views outside the program see false and draw their effects at once. */
    Q_PROPERTY(bool effectsHeld READ effectsHeld NOTIFY effectsHeldChanged FINAL)

public:
    /** The accents in settings order; the values match `AccentColor`'s positions. */
    enum Accent { Magenta, Amber, Red, Blue, Aqua, Green, Yellow, Purple, White };
    Q_ENUM(Accent)

    /**
     * A free-standing Env (tests). No default argument on purpose: Qt 6.4 would make a
     * default-constructible singleton per engine instead of calling create().
     */
    explicit Env(QObject* parent);

    /** The process's one instance, made on first use. */
    static Env& instance();

    /** What the QML engine calls for the singleton: the process's instance, kept by C++. */
    static Env* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] Accent accent() const noexcept { return mAccent; }
    /** Stores the accent; notifies only when it differs. */
    void setAccent(Accent accent);
    [[nodiscard]] AccentColor accentColorCase() const noexcept;

    [[nodiscard]] bool neonGlow() const noexcept { return mNeonGlow; }
    /** Stores the switch; notifies only when it differs. */
    void setNeonGlow(bool on);

    [[nodiscard]] bool effectsHeld() const noexcept { return mEffectsHeld; }
    /** Holds back or lets through the views' effects; notifies only when it differs. */
    void setEffectsHeld(bool held);

    [[nodiscard]] QColor accentColor() const;
    [[nodiscard]] QColor accentDarkShade() const;
    [[nodiscard]] QColor accentEdge() const;
    [[nodiscard]] QColor accentWash() const;
    [[nodiscard]] QColor accentGlyphColor() const;

    [[nodiscard]] double artworkVersion() const noexcept { return mArtworkVersion; }
    /** Stores the version; notifies only when it differs. */
    void setArtworkVersion(double version);

    /** Every accent in settings order, for swatch lists. */
    Q_INVOKABLE QVariantList accents() const;
    Q_INVOKABLE QColor colorOf(Accent accent) const;
    Q_INVOKABLE QColor darkShadeOf(Accent accent) const;
    Q_INVOKABLE QString labelOf(Accent accent) const;
    Q_INVOKABLE QString storedTextOf(Accent accent) const;

    /** The accent whose stored text is exactly `text`; -1 for any other text. */
    Q_INVOKABLE int accentFromStoredText(const QString& text) const;

signals:
    void accentChanged();
    void neonGlowChanged();
    void effectsHeldChanged();
    void artworkVersionChanged();

private:
    Accent mAccent = Magenta;
    bool mNeonGlow = true;
    bool mEffectsHeld = false;
    double mArtworkVersion = 0;
};

/** An opaque QColor of a 0xRRGGBB value. */
[[nodiscard]] QColor colorFromRgb(uint32_t rgb);

} // namespace vorrata
