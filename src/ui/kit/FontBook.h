#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/**
 * The type scale for QML, as the singleton `Fonts`: the fonts of the ten text roles, the
 * wordmark, the console's monospace and any design face at a size of its own, each resolved
 * through FontRegistry. Main thread only.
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

    /**
     * The design faces, for text at a size no role has: one for each of FontRegistry's faces,
     * so no view can name a face the registry does not know.
     */
    enum Face {
        Doto,            // "Doto-ExtraBold"
        DsDigital,       // "DS-Digital"
        OxaniumLight,    // "OxaniumRoman-Light"
        OxaniumRegular,  // "OxaniumRoman-Regular"
        OxaniumSemiBold, // "OxaniumRoman-SemiBold"
        OxaniumBold,     // "OxaniumRoman-Bold"
        Inter,           // "Inter-Regular"
        InstrumentSerif, // "InstrumentSerif-Regular"
        Sharpie,         // "MyFontSharpie-Regular"
        Monaco,          // the console's monospace
    };
    Q_ENUM(Face)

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
    /** A design face at a size; where a role has the face at that size, prefer the role. */
    Q_INVOKABLE QFont named(Face face, double size) const;
    /** The design name of a face ("OxaniumRoman-Light"), for galleries. */
    Q_INVOKABLE QString faceName(Face face) const;
    /** The console's monospace at a size. */
    Q_INVOKABLE QFont mono(double size) const;
    /**
     * How one line of a name sits in its box. The box is a line of the font's own letters,
     * grown by whole pixels where the ink of the faces that draw the name's other scripts,
     * emoji and stacked marks reaches past it, so that two lines set one under the other never
     * draw into each other; the baseline moves down by what the box grew above. Ideographs and
     * syllables (Han, kana, Hangul) fill their em square, from below the baseline to above the
     * capitals: their line grows by what they take of the air the font's letters leave there,
     * so two such lines stand as far apart as two lines of the font's letters. The paddings
     * are what Text needs for that box: negative where the line the other faces' metrics ask
     * for is taller than their ink.
     */
    struct LineFit {
        double grownAbove = 0;
        double grownBelow = 0;
        double topPadding = 0;
        double bottomPadding = 0;
    };
    /** How one line of `text` in `font` sits in its box, laid out as Text lays it out. */
    [[nodiscard]] static LineFit fit(const QString& text, const QFont& font);
    /** `fit(text, font).topPadding`, for Text. */
    Q_INVOKABLE double topPadding(const QString& text, const QFont& font) const;
    /** `fit(text, font).bottomPadding`, for Text. */
    Q_INVOKABLE double bottomPadding(const QString& text, const QFont& font) const;
    /**
     * Whether `text` holds a letter of a script whose letters join into words (Arabic, Syriac,
     * N'Ko, Mongolian, Adlam...): a joining letter by Unicode's joining type, the joiner
     * characters and tatweel not counted. Hebrew, the other scripts and emoji do not join.
     */
    Q_INVOKABLE static bool joinsLetters(const QString& text);
    /**
     * `font` fitted to draw `text`: a role's letter spacing applies only to text whose script
     * does not join; Arabic and the other joining scripts get none, since space put between
     * their letters breaks each word into its letters. Text whose every letter another face
     * draws (a Greek or Cyrillic name in the display face, say) puts that face's own space
     * between its words, as a name in the font's own letters has the font's. Other text:
     * `font` as given.
     */
    Q_INVOKABLE static QFont forText(const QFont& font, const QString& text);
    /**
     * The width of a space of the face that draws every letter of `text` in `font`, in pixels;
     * none when the font draws letters of it itself, when it has no letters, or when that face
     * has no space.
     */
    [[nodiscard]] static std::optional<double> wordSpaceOf(const QFont& font, const QString& text);
    /** The role names in order, for galleries. */
    Q_INVOKABLE QStringList roleNames() const;

    [[nodiscard]] QFont wordmark() const;
    [[nodiscard]] QString iconFamily() const;
};

} // namespace vorrata
