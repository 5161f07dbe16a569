#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

namespace vorrata {

/**
 * Keeps a press inside an open popup (a sheet, a dialog, a list that drops down) for the
 * popup. Qt Quick hands a press that an item has taken on to the pointer handlers of every
 * item under it, so a tap handler behind a sheet (a song row's) would watch the press on a
 * control of the sheet and answer its release. The guard lets the window deliver the press,
 * then drops every grab it left with items outside the topmost popup under the press (cancels
 * it, where it can) and makes the popup hold a press nothing in it holds, so nothing under the
 * popup hears the release. Owned by its window (of()); main thread only.
 */
class PopupPressGuard final : public QObject {
    Q_OBJECT

public:
    /** The window's guard, made (owned by the window, filtering its events) on first use. */
    static PopupPressGuard* of(QQuickWindow* window);

    /** The topmost shown popup of the window under `scenePoint`; null when there is none. */
    [[nodiscard]] QQuickItem* popupAt(QPointF scenePoint) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PopupPressGuard(QQuickWindow* window);

    QPointer<QQuickWindow> mWindow;
    bool mDelivering = false; // the press is being delivered from inside the filter
};

} // namespace vorrata
