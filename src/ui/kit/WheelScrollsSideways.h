#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * Lets a classic mouse wheel scroll a horizontal shelf: a wheel event on the shelf's
 * Flickable without a scroll phase or pixel delta, that ShelfWheel::shouldRedirect accepts
 * for the shelf's offset, moves contentX by 1.5 times the vertical step it would have
 * scrolled a page (towards the end for a wheel turned down) and is taken. Every other event
 * is left alone, as if this object were not there, so a vertical wheel the rule refuses
 * scrolls the page. Main thread only.
 */
class WheelScrollsSideways : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /** The shelf: a QQuickFlickable (ListView, Flickable ...). */
    Q_PROPERTY(
        QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged FINAL)

public:
    /** The points one wheel notch scrolls per line the system sets. */
    static constexpr double kPointsPerLine = 20;
    static constexpr double kSidewaysFactor = 1.5;

    explicit WheelScrollsSideways(QObject* parent = nullptr);

    [[nodiscard]] QQuickItem* flickable() const { return mFlickable; }
    void setFlickable(QQuickItem* flickable);

    /**
     * The contentX change for a wheel of `angleDeltaY` eighths of a degree: one notch (120)
     * scrolls `lines` lines of kPointsPerLine, times kSidewaysFactor, forward for a negative
     * delta.
     */
    [[nodiscard]] static double sidewaysStep(int angleDeltaY, int lines) noexcept;

signals:
    void flickableChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> mFlickable;
};

} // namespace vorrata
