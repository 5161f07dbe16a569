#include "ui/kit/BandcampMark.h"

#include <QPolygonF>

#include <algorithm>

namespace vorrata::BandcampMark {

QPainterPath path(QSizeF size) {
    // Drawn on a 24-unit grid so the mark keeps its proportions at any size.
    const qreal unit = std::max<qreal>(0, std::min(size.width(), size.height())) / 24;
    QPainterPath mark;
    mark.setFillRule(Qt::OddEvenFill);
    mark.addEllipse(QRectF(0, 0, 24 * unit, 24 * unit));
    mark.addPolygon(QPolygonF({QPointF(9 * unit, 8 * unit), QPointF(18.5 * unit, 8 * unit),
                               QPointF(15 * unit, 16 * unit), QPointF(5.5 * unit, 16 * unit),
                               QPointF(9 * unit, 8 * unit)}));
    mark.closeSubpath();
    return mark;
}

} // namespace vorrata::BandcampMark
