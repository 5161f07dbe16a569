/*
 * Paints the path from BandcampMark in one settable colour, building it anew from the item's
 * current size at each paint.
 */
#include "ui/kit/BandcampGlyph.h"

#include "ui/kit/BandcampMark.h"

#include <QPainter>

namespace vorrata {

BandcampGlyph::BandcampGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void BandcampGlyph::setColor(const QColor& color) {
    if (color == mColor) {
        return;
    }
    mColor = color;
    emit colorChanged();
    update();
}

void BandcampGlyph::paint(QPainter* painter) {
    const QPainterPath mark = BandcampMark::path(QSizeF(width(), height()));
    painter->setRenderHint(QPainter::Antialiasing);
    // The path carries its own odd-even fill rule, which keeps the inner shape unpainted.
    painter->fillPath(mark, mColor);
}

} // namespace vorrata
