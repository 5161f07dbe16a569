#pragma once

#include "library/CoverTitleStyle.h"
#include "ui/kit/CoverStyle.h"

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QPainter;

namespace vorrata {

/**
 * A playlist's name laid out as the title of a square cover: the face from the cover font
 * key, the size from the longest word, at most three greedy lines, a colour and an optional
 * drop shadow. Every width is measured once at 100 px with hinting off and scaled, so a title
 * keeps its breaks at every cover size and on every screen. Needs a QGuiApplication for the
 * fonts; a layout, once made, may be drawn on any thread.
 */
class CoverTitleLayout {
public:
    /** The size at which widths are measured; drawing scales from it. */
    static constexpr double kMeasureSize = 100;
    /** Lines 1 and 2 fill up to this share of the side; line 3 takes the rest. */
    static constexpr double kWrapShare = 0.8;
    static constexpr int kMaxLines = 3;

    /**
     * The title of `name` on a cover of `side`; `postScriptName`, when given, replaces the
     * key's face (the key's upper-casing still applies).
     */
    static CoverTitleLayout make(const QString& name, const std::optional<std::string>& fontKey,
                                 const std::optional<std::string>& colorHex, bool shadow,
                                 double side, const CoverTitleStyle& style,
                                 const std::optional<std::string>& postScriptName = std::nullopt);

    /** The shipped font standing in for a face name, at kMeasureSize, unhinted. */
    static QFont measureFont(const std::string& faceName);

    /** The typographic width of one line of `text` in `font` (no wrapping). */
    static double lineWidth(const QString& text, const QFont& font);

    /**
     * The lines of `text`: words split at white space, lines before the last filled greedily
     * while they measure at most `maxWidth` at `fontSize`, the last one holding every word
     * left. No words: the whole text as one line.
     */
    static QStringList wrapLines(const QString& text, const QFont& font, int maxLines,
                                 double fontSize, double maxWidth);

    [[nodiscard]] const QString& text() const noexcept { return mText; }
    [[nodiscard]] const QStringList& lines() const noexcept { return mLines; }
    [[nodiscard]] double fontSize() const noexcept { return mFontSize; }
    [[nodiscard]] const QFont& font() const noexcept { return mFont; }
    [[nodiscard]] Rgba colour() const noexcept { return mColour; }
    /** The width of each line at the font size. */
    [[nodiscard]] const std::vector<double>& lineWidths() const noexcept { return mWidths; }
    /** The height of one line at the font size. */
    [[nodiscard]] double lineHeight() const noexcept;
    /** The gap between lines, negative where they overlap. */
    [[nodiscard]] double lineSpacing() const noexcept;
    /** The stack of lines at its natural size. */
    [[nodiscard]] QSizeF size() const noexcept;

    /** Draws the stack centred on `centre`, shadow first. */
    void draw(QPainter& painter, QPointF centre) const;

private:
    QString mText;
    QStringList mLines;
    std::vector<double> mWidths;
    QFont mFont; // at kMeasureSize
    double mFontSize = 0;
    double mLineHeightFactor = 1;
    CoverTitleAlign mAlign = CoverTitleAlign::Center;
    Rgba mColour;
    bool mShadow = false;
};

} // namespace vorrata
