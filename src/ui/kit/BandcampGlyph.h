#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/** The artist platform's mark filled in one colour, its inner shape cut out. Main thread. */
class BandcampGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)

public:
    explicit BandcampGlyph(QQuickItem* parent = nullptr);

    [[nodiscard]] QColor color() const { return mColor; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor mColor = Qt::white;
};

} // namespace vorrata
