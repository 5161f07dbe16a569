#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/**
 * The type scale for QML, as the singleton `Fonts`: the fonts of the ten text roles, the
 * wordmark, the console's monospace and any design font by name, each resolved through
 * FontRegistry. Main thread only.
 */
class FontBook final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fonts)
    QML_SINGLETON
    Q_PROPERTY(QFont wordmark READ wordmark CONSTANT FINAL)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT FINAL)

public:
    /** The roles in the type scale's order; the values match `Fonts::Role`. */
    enum Role {
        DisplayMedium,
        HeadlineLarge,
        HeadlineMedium,
        TitleLarge,
        TitleMedium,
        BodyLarge,
        BodyMedium,
        BodySmall,
        LabelLarge,
        LabelMedium,
    };
    Q_ENUM(Role)

    explicit FontBook(QObject* parent = nullptr);

    static FontBook* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    /** The font of the role's face at the role's size. */
    Q_INVOKABLE QFont font(Role role) const;
    /** The role's size in points. */
    Q_INVOKABLE double size(Role role) const;
    /** The text as the role shows it (digital roles fold diacritics away). */
    Q_INVOKABLE QString text(const QString& text, Role role) const;
    /** The design name of the role's face ("Doto-ExtraBold"). */
    Q_INVOKABLE QString fontName(Role role) const;
    /** A design font by name ("Inter-Regular") at a size. */
    Q_INVOKABLE QFont named(const QString& designName, double size) const;
    /** The console's monospace at a size. */
    Q_INVOKABLE QFont mono(double size) const;
    /**
     * How far one line of `text` in `font` reaches above the font's own ascent: the faces that
     * draw its other scripts, emoji and stacked marks may be taller than the font's, and a
     * line grows to the tallest. 0 when nothing reaches past the font.
     */
    Q_INVOKABLE double ascentOverflow(const QString& text, const QFont& font) const;
    /**
     * How far that line reaches below the font's own descent, likewise, taken so that the line
     * less both overflows is as tall as a line of the font's own letters once Text has rounded
     * each up to whole pixels.
     */
    Q_INVOKABLE double descentOverflow(const QString& text, const QFont& font) const;
    /**
     * Whether `text` holds a letter of a script whose letters join into words (Arabic, Syriac,
     * N'Ko, Mongolian, Adlam...): a joining letter by Unicode's joining type, the joiner
     * characters and tatweel not counted. Hebrew, the other scripts and emoji do not join.
     */
    Q_INVOKABLE static bool joinsLetters(const QString& text);
    /**
     * `font` fitted to draw `text`: a role's letter spacing applies only to text whose script
     * does not join; Arabic and the other joining scripts get none, since space put between
     * their letters breaks each word into its letters. Other text: `font` as given.
     */
    Q_INVOKABLE static QFont forText(const QFont& font, const QString& text);
    /** The role names in order, for galleries. */
    Q_INVOKABLE QStringList roleNames() const;

    [[nodiscard]] QFont wordmark() const;
    [[nodiscard]] QString iconFamily() const;
};

} // namespace vorrata
