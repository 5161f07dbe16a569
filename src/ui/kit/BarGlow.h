#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vorrata {

/**
 * The soft glow under a bar of the item's size: the bar's shape blurred as a Gaussian of the
 * given radius would blur it, drawn around and under the bar in `color`. It is cut from a sprite
 * made once for the bar's height, its middle stretched, so a bar whose length changes (a slider's
 * fill) costs no offscreen pass and asks for no second frame, which an effect layer over the
 * bar does at every change.
 *
 * The falloff is the blur's own: a Gaussian of deviation (radius + 1) / 3.3333 cut off at
 * the radius and normalised, convolved with the bar. It is drawn from pictures alone, so the
 * software renderer draws it too. Main thread only.
 */
class BarGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)

public:
    explicit BarGlow(QQuickItem* parent = nullptr);

    [[nodiscard]] QColor color() const { return mColor; }
    void setColor(const QColor& color);
    [[nodiscard]] double radius() const noexcept { return mRadius; }
    void setRadius(double radius);

    /**
     * How much of the glow's colour shows at `offset` from a bar's start along an axis where
     * the bar is `length` long, for a blur of `radius`: 1 deep inside a long bar, 0 beyond the
     * radius, 0.5 at the edge of a long bar.
     */
    [[nodiscard]] static double coverage(double offset, double length, double radius) noexcept;

    /** One drawn piece: where it lands, around the bar's own rectangle, and what of the sprite. */
    struct Piece {
        QRectF target;
        QRectF source;
    };
    /** The sprite's parts for a bar of `size`; one part for a bar too short for its ends. */
    struct Layout {
        /** The sprite's size, in pixels. */
        QSize sprite;
        /** The bar's length the sprite was made for; 0 when it serves any long bar. */
        double madeFor = 0;
        std::vector<Piece> pieces;
    };

    /**
     * How a bar of `size` is drawn: a long bar as its two ends and a stretched middle, all cut
     * from one sprite that any long bar of the same height shares; a bar too short for its two
     * ends as one sprite made for its length. Empty for a bar of no size.
     */
    [[nodiscard]] static Layout layout(QSizeF size, double radius);

    /** The sprite of `layout`, in `color`, premultiplied. */
    [[nodiscard]] static QImage sprite(const Layout& layout, QSizeF size, double radius,
                                       const QColor& color);

signals:
    void colorChanged();
    void radiusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;

private:
    QColor mColor = QColor(255, 0, 255, 153);
    double mRadius = 10;
};

} // namespace vorrata
