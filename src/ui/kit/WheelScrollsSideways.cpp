/*
 * Watches a Flickable through an event filter and turns plain vertical wheel turns into changes of
 * its contentX. setFlickable moves the filter from one item to the next. For a wheel event,
 * eventFilter works out the current offset and range, asks ShelfWheel whether to redirect, and
 * adds sidewaysStep within that range.
 */
#include "ui/kit/WheelScrollsSideways.h"

#include "ui/kit/ShelfWheel.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>

namespace vorrata {

WheelScrollsSideways::WheelScrollsSideways(QObject* parent) : QObject(parent) {}

void WheelScrollsSideways::setFlickable(QQuickItem* flickable) {
    if (flickable == mFlickable) {
        return;
    }
    if (mFlickable) {
        // Without this the former shelf would go on sending its events through this filter.
        mFlickable->removeEventFilter(this);
    }
    mFlickable = flickable;
    if (mFlickable) {
        mFlickable->installEventFilter(this);
    }
    emit flickableChanged();
}

double WheelScrollsSideways::sidewaysStep(int angleDeltaY, int lines) noexcept {
    // One notch down (-120) at 3 lines gives 1 * 3 * 20 * 1.5 = 90; dividing by 120.0 keeps the
    // fractions of smaller turns.
    return -angleDeltaY / 120.0 * lines * kPointsPerLine * kSidewaysFactor;
}

bool WheelScrollsSideways::eventFilter(QObject* watched, QEvent* event) {
    if (watched != mFlickable || event->type() != QEvent::Wheel) {
        return QObject::eventFilter(watched, event);
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Trackpads (a phase, or deltas in pixels) already scroll sideways.
    const bool phased = wheel->phase() != Qt::NoScrollPhase || !wheel->pixelDelta().isNull();
    // The shelf's range runs from its left margin before the first cell to its right margin
    // after the last one.
    const double leftMargin = mFlickable->property("leftMargin").toDouble();
    // Offsets count from the resting start: with originX 0 and a left margin of 16, contentX -16
    // is offset 0.
    const double start = mFlickable->property("originX").toDouble() - leftMargin;
    const double maxOffset = mFlickable->property("contentWidth").toDouble() + leftMargin +
                             mFlickable->property("rightMargin").toDouble() - mFlickable->width();
    const double offset = mFlickable->property("contentX").toDouble() - start;
    if (!ShelfWheel::shouldRedirect(phased, wheel->angleDelta().y(), wheel->angleDelta().x(),
                                    offset, maxOffset)) {
        // Returning false lets the event go on to the Flickable.
        return false;
    }
    const int lines = QGuiApplication::styleHints()->wheelScrollLines();
    const double moved =
        std::clamp(offset + sidewaysStep(wheel->angleDelta().y(), lines), 0.0, maxOffset);
    mFlickable->setProperty("contentX", start + moved);
    wheel->accept();
    return true;
}

} // namespace vorrata
