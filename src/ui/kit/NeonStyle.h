#pragma once

#include "ui/kit/FontBook.h"
#include "ui/kit/MenuMetrics.h"

#include <QColor>
#include <QObject>
#include <QSGRendererInterface>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/**
 * The rules behind the neon views, as the singleton `NeonStyle`: the two halos of a glow,
 * the glow radius of each text role, and when a menu row is lit and in which colour. Pure
 * apart from reading Env; main thread only.
 */
class NeonStyle final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double menuPanelWidth READ menuPanelWidth CONSTANT FINAL)
    Q_PROPERTY(double menuRowHeight READ menuRowHeight CONSTANT FINAL)
    Q_PROPERTY(double menuSeparatorHeight READ menuSeparatorHeight CONSTANT FINAL)
    Q_PROPERTY(double menuSeparatorInset READ menuSeparatorInset CONSTANT FINAL)
    Q_PROPERTY(double menuVerticalPadding READ menuVerticalPadding CONSTANT FINAL)
    Q_PROPERTY(double menuCornerRadius READ menuCornerRadius CONSTANT FINAL)

public:
    /** The halos' opacity when the glow is off. */
    static constexpr double kOff = 0;

    explicit NeonStyle(QObject* parent = nullptr);

    /** The context menu's measures (MenuMetrics), for the panel. */
    [[nodiscard]] static double menuPanelWidth() noexcept { return MenuMetrics::panelWidth; }
    [[nodiscard]] static double menuRowHeight() noexcept { return MenuMetrics::rowHeight; }
    [[nodiscard]] static double menuSeparatorHeight() noexcept {
        return MenuMetrics::separatorHeight;
    }
    [[nodiscard]] static double menuSeparatorInset() noexcept {
        return MenuMetrics::separatorInset;
    }
    [[nodiscard]] static double menuVerticalPadding() noexcept {
        return MenuMetrics::verticalPadding;
    }
    [[nodiscard]] static double menuCornerRadius() noexcept { return MenuMetrics::cornerRadius; }

    /**
     * Whether a scene graph on `api` (an item's GraphicsInfo.api) draws shader effects (the
     * halos, masks and fades): every API but the software one. The software renderer draws
     * none, and an item shown only through an effect would vanish there, so the views then
     * show such items plainly, without the effect.
     */
    Q_INVOKABLE static bool drawsEffects(int api) noexcept;
    /**
     * Whether the glows on `api` are drawn from pictures of what glows rather than by shader
     * effects: on the software renderer alone. Before an item is in a window its API is not
     * known, and the shader effects are made, as they were everywhere before.
     */
    Q_INVOKABLE static bool halosFromPictures(int api) noexcept {
        return api == QSGRendererInterface::Software;
    }

    /** Whether an element glows: it is active and the window-wide switch is on. */
    Q_INVOKABLE static bool glowOn(bool active, bool neonGlow) noexcept {
        return active && neonGlow;
    }
    /** The inner halo (blur radius / 2): min(1, alpha + 0.3) while on, else 0. */
    Q_INVOKABLE static double innerHaloOpacity(double alpha, bool on) noexcept;
    /** The outer halo (full blur radius): alpha while on, else 0. */
    Q_INVOKABLE static double outerHaloOpacity(double alpha, bool on) noexcept;
    /** The glow radius of a text role (16 for display, 8.8 headlines, 7.2 digital titles ...). */
    Q_INVOKABLE static double glowRadius(FontBook::Role role) noexcept;

    /** The text as drawn: diacritic marks folded away when `strips` (an n with tilde → n). */
    Q_INVOKABLE static QString displayText(const QString& text, bool strips);

    /** The slider's filled fraction for `value`: clamped to 0…1, not a number → 0. */
    Q_INVOKABLE static double sliderShown(double value) noexcept;
    /** The fraction at pointer `x` along a slider `width` wide: clamped, 0 for no width. */
    Q_INVOKABLE static double sliderAtPointer(double x, double width) noexcept;

    /** A menu row is lit when enabled and either held lit or hovered at a lit flicker step. */
    Q_INVOKABLE static bool rowLit(bool enabled, bool forced, bool hovered,
                                   bool flickerOn) noexcept;
    /** A row's text colour: grey at half opacity when disabled, the accent when lit, else white. */
    Q_INVOKABLE static QColor rowTextColor(bool enabled, bool lit, const QColor& accent);
};

} // namespace vorrata
