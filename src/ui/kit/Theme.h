#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/**
 * The window's fixed dark palette. The roles are constant colours shared by the QML views
 * and the C++ painters; the accent is not part of it (see Env). Colours may be read from any
 * thread; the QML singleton lives on the main thread.
 */
class Theme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT FINAL)
    Q_PROPERTY(QColor magentaWash READ magentaWash CONSTANT FINAL)
    Q_PROPERTY(QColor magentaTint READ magentaTint CONSTANT FINAL)
    Q_PROPERTY(QColor background READ background CONSTANT FINAL)
    Q_PROPERTY(QColor sheetFill READ sheetFill CONSTANT FINAL)
    Q_PROPERTY(QColor fieldFill READ fieldFill CONSTANT FINAL)
    Q_PROPERTY(QColor border READ border CONSTANT FINAL)
    Q_PROPERTY(QColor divider READ divider CONSTANT FINAL)
    Q_PROPERTY(QColor consoleFill READ consoleFill CONSTANT FINAL)
    Q_PROPERTY(QColor searchFill READ searchFill CONSTANT FINAL)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT FINAL)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT FINAL)
    Q_PROPERTY(QColor textStrong READ textStrong CONSTANT FINAL)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor danger READ danger CONSTANT FINAL)
    Q_PROPERTY(QColor hoverFill READ hoverFill CONSTANT FINAL)
    /** The shadow under a switch's knob: black at 0.35. */
    Q_PROPERTY(QColor knobShadow READ knobShadow CONSTANT FINAL)
    /** The flat fill that stands in for the translucent side-panel material. */
    Q_PROPERTY(QColor vibrancyFill READ vibrancyFill CONSTANT FINAL)
    /**
     * The side panels' ground: the material's fill dimmed by black at 0.55, worked out once so
     * a panel is one opaque fill and not a fill with a translucent one over it.
     */
    Q_PROPERTY(QColor panelGround READ panelGround CONSTANT FINAL)
    /** The hint a blank settings field shows. */
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT FINAL)
    /** The hint a blank field of the playlist details sheet shows. */
    Q_PROPERTY(QColor sheetPlaceholderText READ sheetPlaceholderText CONSTANT FINAL)
    /** The now-playing column's ground, and its edge towards the browse column. */
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT FINAL)
    Q_PROPERTY(QColor panelEdge READ panelEdge CONSTANT FINAL)
    /** The rule between the settings screen's sections. */
    Q_PROPERTY(QColor sectionDivider READ sectionDivider CONSTANT FINAL)
    /** A lyric line already sung (drawn at 0.55), and one still to come. */
    Q_PROPERTY(QColor lyricsPast READ lyricsPast CONSTANT FINAL)
    Q_PROPERTY(QColor lyricsAhead READ lyricsAhead CONSTANT FINAL)
    /** The role names in palette order, for galleries. */
    Q_PROPERTY(QStringList roleNames READ roleNames CONSTANT FINAL)

public:
    explicit Theme(QObject* parent = nullptr);

    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    static QColor onAccent();
    static QColor magentaWash();
    static QColor magentaTint();
    static QColor background();
    static QColor sheetFill();
    static QColor fieldFill();
    static QColor border();
    static QColor divider();
    static QColor consoleFill();
    static QColor searchFill();
    static QColor cardFill();
    static QColor textPrimary();
    static QColor textStrong();
    static QColor textSecondary();
    static QColor danger();
    static QColor hoverFill();
    static QColor knobShadow();
    static QColor vibrancyFill();
    static QColor panelGround();
    /** How much black the side panels lay over the material's fill. */
    static constexpr double kPanelDimming = 0.55;
    static QColor placeholderText();
    static QColor sheetPlaceholderText();
    static QColor panelFill();
    static QColor panelEdge();
    static QColor sectionDivider();
    static QColor lyricsPast();
    static QColor lyricsAhead();

    static QStringList roleNames();
    /** The colour of a role by name; an invalid colour for an unknown name. */
    Q_INVOKABLE static QColor role(const QString& name);

    /**
     * `color` with its channels as they are and its alpha `alpha` (0 to 1), whatever alpha it
     * had: a role, or the accent, laid translucently over what is beneath. The same colour
     * Qt.rgba makes of the channels and `alpha`.
     */
    Q_INVOKABLE static QColor withAlpha(const QColor& color, double alpha);

    /**
     * How far `text` stands out from the `ground` it is drawn on, as a ratio of relative
     * luminances from 1 (none) to 21 (black on white): the measure readable text is held to
     * (at least 4.5). A translucent text is blended over the ground first; the ground is taken
     * as opaque.
     */
    Q_INVOKABLE static double contrastRatio(const QColor& text, const QColor& ground);
};

} // namespace vorrata
