/*
 * Applies the flow layout to an item's visible children. Changes to spacing, width or the children
 * only request a polish, so several of them before a frame lead to one layout pass. That pass
 * collects the children's sizes, positions them and reports an implicit size back to whatever
 * holds this item.
 */
#include "ui/kit/FlowLayoutItem.h"

#include "ui/kit/FlowLayout.h"

#include <limits>
#include <optional>
#include <vector>

namespace vorrata {

FlowLayoutItem::FlowLayoutItem(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayoutItem::setSpacing(double spacing) {
    if (spacing == mSpacing) {
        return;
    }
    mSpacing = spacing;
    polish();
    emit spacingChanged();
}

void FlowLayoutItem::setLineSpacing(double lineSpacing) {
    if (lineSpacing == mLineSpacing) {
        return;
    }
    mLineSpacing = lineSpacing;
    polish();
    emit lineSpacingChanged();
}

void FlowLayoutItem::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        QQuickItem* child = data.item;
        connect(child, &QQuickItem::widthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops the three connections made when the child was added, so a child moved to another
        // parent no longer triggers layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayoutItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    // Line breaks depend on the width alone; a change of height or position moves no child.
    if (newGeometry.width() != oldGeometry.width()) {
        polish();
    }
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

QList<QQuickItem*> FlowLayoutItem::flowingItems() const {
    QList<QQuickItem*> items;
    const QList<QQuickItem*> children = childItems();
    for (QQuickItem* child : children) {
        // A Repeater is itself a child item beside the items it creates; counting it would add an
        // empty entry and an extra spacing.
        if (child->isVisible() && !child->inherits("QQuickRepeater")) {
            items.append(child);
        }
    }
    return items;
}

void FlowLayoutItem::updatePolish() {
    const QList<QQuickItem*> items = flowingItems();
    std::vector<KitSize> sizes;
    sizes.reserve(static_cast<size_t>(items.size()));
    for (const QQuickItem* item : items) {
        sizes.push_back(KitSize{item->width(), item->height()});
    }
    // Without a width of its own the items stay on one line, as the implicit width says.
    const std::optional<double> bounds =
        width() > 0 ? std::optional<double>(width()) : std::nullopt;
    const auto places =
        FlowLayout::place(sizes, {0, 0}, bounds.value_or(std::numeric_limits<double>::infinity()),
                          mSpacing, mLineSpacing);
    // Only positions are written. The child connections watch size and visibility, so this does
    // not request another pass.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const KitPoint& place = places[static_cast<size_t>(i)];
        items[i]->setPosition(QPointF(place.x, place.y));
    }
    // The implicit width comes from the unwrapped line and so does not depend on the current
    // width; taking it from the wrapped lines would let the item keep itself narrow. The height
    // does follow the wrapping: three 40 by 20 items in a width of 100, with both spacings 10,
    // report 140 by 50.
    const KitSize oneLine = FlowLayout::measure(sizes, std::nullopt, mSpacing, mLineSpacing);
    const KitSize wrapped = FlowLayout::measure(sizes, bounds, mSpacing, mLineSpacing);
    setImplicitSize(oneLine.width, wrapped.height);
}

} // namespace vorrata
