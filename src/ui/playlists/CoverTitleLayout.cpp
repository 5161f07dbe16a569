/*
 * Turns a playlist name and its stored style into lines of text that fit a square cover, then
 * paints them with an optional blurred shadow. Text is measured at one fixed size, kMeasureSize,
 * and the results are multiplied by the ratio of the final font size to it, so wrapping, block
 * size and painting agree at any side. make() fills in the font, size, lines and widths; size()
 * and draw() only read them. Drawing scales the painter instead of creating a font at the final
 * size.
 */
#include "ui/playlists/CoverTitleLayout.h"

#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"
#include "ui/playlists/CoverBlur.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorrata {

namespace {

// The generated covers ask for Oxanium's medium weight, which is not shipped; like a browser
// matching weight 500, the regular face stands in.
constexpr std::string_view kOxaniumMedium = "OxaniumRoman-Medium";

// Opacity multiplies the painter's own; radius and offset are in the same units as the title's
// position, not in device pixels.
constexpr double kShadowOpacity = 0.7;
constexpr double kShadowRadius = 6;
constexpr QPointF kShadowOffset{2, 2};
constexpr double kShadowDensity = 1; // layer pixels a point, at most

QColor toColour(Rgba rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                            static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}

// Also true for line breaks and no-break spaces, so wrapping may split a name at either.
bool isSpace(QChar c) {
    return c.isSpace();
}

} // namespace

QFont CoverTitleLayout::measureFont(const std::string& faceName) {
    const std::string_view name = faceName == kOxaniumMedium ? Fonts::oxaniumRegular : faceName;
    QFont font = FontRegistry::font(name, kMeasureSize);
    // Hinting would adjust glyphs to the pixel grid at this one size, and widths would no longer
    // scale in proportion to the font size.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double CoverTitleLayout::lineWidth(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // No width is set on the line, so endLayout() lays it out unbounded; its natural width is read
    // only after that.
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// Greedy wrap: a word joins the current line while the joined text, scaled to fontSize, stays
// within maxWidth. A single word is never split, even when it is wider. Runs of white space become
// one space, and text without words comes back unchanged as one line.
QStringList CoverTitleLayout::wrapLines(const QString& text, const QFont& font, int maxLines,
                                        double fontSize, double maxWidth) {
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (isSpace(c)) {
            if (!word.isEmpty()) {
                words.append(word);
                word.clear();
            }
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty()) {
        words.append(word);
    }
    if (words.isEmpty()) {
        return {text};
    }
    const double scale = fontSize / kMeasureSize;
    QStringList lines;
    QString current;
    for (const QString& next : words) {
        if (current.isEmpty()) {
            current = next;
        } else if (lines.size() >= maxLines - 1) {
            // The last permitted line takes all remaining words unmeasured, so nothing is dropped
            // but the line may exceed maxWidth. With maxLines 3 this starts once two lines are
            // closed.
            current += QLatin1Char(' ') + next;
        } else {
            const QString candidate = current + QLatin1Char(' ') + next;
            if (lineWidth(candidate, font) * scale <= maxWidth) {
                current = candidate;
            } else {
                lines.append(current);
                current = next;
            }
        }
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}

CoverTitleLayout CoverTitleLayout::make(const QString& name,
                                        const std::optional<std::string>& fontKey,
                                        const std::optional<std::string>& colorHex, bool shadow,
                                        double side, const CoverTitleStyle& style,
                                        const std::optional<std::string>& postScriptName) {
    const CoverStyle::Font keyFont = CoverStyle::font(fontKey);
    CoverTitleLayout layout;
    layout.mFont = measureFont(postScriptName ? *postScriptName : std::string(keyFont.name));
    // Upper-casing comes before measuring and wrapping because it can change both widths and
    // length, as "ß" becomes "SS".
    layout.mText = keyFont.upperCased ? name.toUpper() : name;
    const QString longest =
        QString::fromStdString(CoverStyle::longestWord(layout.mText.toStdString()));
    const double measured = lineWidth(longest, layout.mFont);
    const double safeSide = std::isfinite(side) && side > 0 ? side : 0;
    // The cap grows with the width share: at 0.7 and a side of 300 the target width is 210 and the
    // cap 180. An unusable side counts as 0.
    const double cap = style.widthPct / 0.7 * 0.6 * safeSide;
    double size =
        CoverStyle::fittedFontSize(style.widthPct * safeSide, measured, kMeasureSize, cap);
    // A stored style may hold NaN; a title is then drawn at nothing rather than at random.
    if (!std::isfinite(size) || size < 0) {
        size = 0;
    }
    layout.mFontSize = size;
    layout.mLines = wrapLines(layout.mText, layout.mFont, kMaxLines, size, kWrapShare * safeSide);
    // One width per line, in the same order and at the final size; draw() indexes both lists
    // together.
    for (const QString& line : layout.mLines) {
        layout.mWidths.push_back(lineWidth(line, layout.mFont) * size / kMeasureSize);
    }
    layout.mLineHeightFactor = std::isfinite(style.lineHeight) ? style.lineHeight : 1;
    layout.mAlign = style.align;
    layout.mColour = CoverStyle::rgba(colorHex);
    layout.mShadow = shadow;
    return layout;
}

double CoverTitleLayout::lineHeight() const noexcept {
    return QFontMetricsF(mFont).height() * mFontSize / kMeasureSize;
}

double CoverTitleLayout::lineSpacing() const noexcept {
    return (mLineHeightFactor - 1) * mFontSize;
}

QSizeF CoverTitleLayout::size() const noexcept {
    const double width = mWidths.empty() ? 0 : *std::max_element(mWidths.begin(), mWidths.end());
    const auto count = static_cast<double>(mLines.size());
    // Spacing applies only between lines, so three lines take three heights and two gaps. Strongly
    // negative spacing could push the sum below zero, hence the clamp.
    const double height = count * lineHeight() + std::max(0.0, count - 1) * lineSpacing();
    return {width, std::max(0.0, height)};
}

void CoverTitleLayout::draw(QPainter& painter, QPointF centre) const {
    // Written as a negation so that NaN also returns here.
    if (mLines.isEmpty() || !(mFontSize > 0)) {
        return;
    }
    const QSizeF stack = size();
    const QPointF topLeft(centre.x() - stack.width() / 2, centre.y() - stack.height() / 2);
    const double scale = mFontSize / kMeasureSize;
    const double ascent = QFontMetricsF(mFont).ascent();
    const auto drawLines = [&](QPainter& target, QPointF origin, const QColor& colour) {
        target.setFont(mFont);
        target.setPen(colour);
        for (qsizetype i = 0; i < mLines.size(); ++i) {
            const double width = mWidths[static_cast<size_t>(i)];
            double x = origin.x();
            if (mAlign == CoverTitleAlign::Center) {
                x += (stack.width() - width) / 2;
            } else if (mAlign == CoverTitleAlign::Trailing) {
                x += stack.width() - width;
            }
            const double y = origin.y() + static_cast<double>(i) * (lineHeight() + lineSpacing());
            target.save();
            target.translate(x, y);
            target.scale(scale, scale);
            // The painter is already scaled, so the baseline uses the unscaled ascent; y is the
            // line's top.
            target.drawText(QPointF(0, ascent), mLines[i]);
            target.restore();
        }
    };

    if (mShadow) {
        // The shadow is drawn into a layer and blurred there, its radius in points, so its
        // softness is the same on every screen. A blur this wide keeps nothing finer than a
        // point, so the layer has at most one pixel a point and is scaled up when drawn: on a
        // doubled screen a quarter of the pixels to draw and blur, and no visible change.
        const double device =
            std::clamp(std::abs(painter.deviceTransform().m11()), 1e-3, kShadowDensity);
        // Room for the blur to spread past the text: a 200 by 50 block gets a 224 by 74 layer
        // area.
        const double margin = kShadowRadius * 2;
        const QSizeF area(stack.width() + 2 * margin, stack.height() + 2 * margin);
        const QSize pixels(static_cast<int>(std::ceil(area.width() * device)),
                           static_cast<int>(std::ceil(area.height() * device)));
        // An empty or oversized layer skips only the shadow; the title is still painted below.
        if (pixels.width() > 0 && pixels.height() > 0 && pixels.width() < 16384 &&
            pixels.height() < 16384) {
            // Black is all alpha, so the layer holds only that: a quarter of the bytes to blur.
            QImage layer(pixels, QImage::Format_Alpha8);
            // A new QImage holds uninitialised pixels, which would show up in the blur.
            layer.fill(0);
            {
                // The inner scope ends this painter before the blur changes the layer's pixels.
                QPainter shade(&layer);
                shade.setRenderHint(QPainter::Antialiasing);
                shade.setRenderHint(QPainter::TextAntialiasing);
                shade.scale(device, device);
                drawLines(shade, QPointF(margin, margin), QColor(0, 0, 0));
            }
            CoverBlur::blur(layer, kShadowRadius * device);
            painter.save();
            painter.setOpacity(painter.opacity() * kShadowOpacity);
            // Taking the margin off again lines the layer's text up with the title, moved only by
            // the shadow offset.
            painter.drawImage(QRectF(topLeft + kShadowOffset - QPointF(margin, margin), area),
                              layer);
            painter.restore();
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawLines(painter, topLeft, toColour(mColour));
    painter.restore();
}

} // namespace vorrata
