#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * Places its visible child items by FlowLayout: left to right at their own size, wrapping at
 * its width (one line while it has none). Its implicit width is the items on one line, its
 * implicit height the lines at its width. A Repeater among the children is skipped, so its
 * delegates flow in the Repeater's place. Main thread only.
 */
class FlowLayoutItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged FINAL)
    Q_PROPERTY(
        double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged FINAL)

public:
    explicit FlowLayoutItem(QQuickItem* parent = nullptr);

    [[nodiscard]] double spacing() const { return mSpacing; }
    void setSpacing(double spacing);
    [[nodiscard]] double lineSpacing() const { return mLineSpacing; }
    void setLineSpacing(double lineSpacing);

signals:
    void spacingChanged();
    void lineSpacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    [[nodiscard]] QList<QQuickItem*> flowingItems() const;

    double mSpacing = 0;
    double mLineSpacing = 0;
};

} // namespace vorrata
