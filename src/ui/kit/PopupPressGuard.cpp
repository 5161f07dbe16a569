#include "ui/kit/PopupPressGuard.h"

#include <QCoreApplication>
#include <QPointerEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace vorrata {

namespace {

// The window's overlay: the child of the window's root item that every shown popup's own item
// (and a modal one's dimmer) is a child of, over the window's content.
QQuickItem* overlayOf(QQuickWindow& window) {
    QQuickItem* root = window.contentItem();
    if (root == nullptr) {
        return nullptr;
    }
    for (QQuickItem* child : root->childItems()) {
        if (child->inherits("QQuickOverlay")) {
            return child;
        }
    }
    return nullptr;
}

// The item a grabber belongs to: an item itself, or a pointer handler's item (its parent).
QQuickItem* itemOf(QObject* grabber) {
    if (auto* item = qobject_cast<QQuickItem*>(grabber)) {
        return item;
    }
    return grabber != nullptr ? qobject_cast<QQuickItem*>(grabber->parent()) : nullptr;
}

bool within(QQuickItem* item, QQuickItem* popup) {
    return item != nullptr && (item == popup || popup->isAncestorOf(item));
}

} // namespace

PopupPressGuard::PopupPressGuard(QQuickWindow* window) : QObject(window), mWindow(window) {
    window->installEventFilter(this);
}

PopupPressGuard* PopupPressGuard::of(QQuickWindow* window) {
    if (window == nullptr) {
        return nullptr;
    }
    if (auto* guard = window->findChild<PopupPressGuard*>(QString(), Qt::FindDirectChildrenOnly)) {
        return guard;
    }
    return new PopupPressGuard(window);
}

QQuickItem* PopupPressGuard::popupAt(QPointF scenePoint) const {
    QQuickItem* overlay = mWindow ? overlayOf(*mWindow) : nullptr;
    if (overlay == nullptr || !overlay->isVisible()) {
        return nullptr;
    }
    // Topmost first: by z, then the later of equal ones, as they are drawn.
    std::vector<QQuickItem*> popups;
    for (QQuickItem* child : overlay->childItems()) {
        if (child->isVisible() && child->isEnabled()) {
            popups.push_back(child);
        }
    }
    std::stable_sort(popups.begin(), popups.end(),
                     [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
        if ((*it)->contains((*it)->mapFromScene(scenePoint))) {
            return *it;
        }
    }
    return nullptr;
}

bool PopupPressGuard::eventFilter(QObject* watched, QEvent* event) {
    // A window also sends events while it is being destroyed: the type is looked at first.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::TouchBegin) || mDelivering ||
        watched != mWindow) {
        return QObject::eventFilter(watched, event);
    }
    auto* press = static_cast<QPointerEvent*>(event);
    if (press->pointCount() == 0) {
        return QObject::eventFilter(watched, event);
    }
    QQuickItem* popup = popupAt(press->point(0).scenePosition());
    if (popup == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    const QPointer<QQuickItem> held(popup);
    mDelivering = true;
    QCoreApplication::sendEvent(mWindow, event);
    mDelivering = false;
    if (!held) {
        return true; // the press closed the popup and its item went with it
    }
    for (const QEventPoint& point : press->points()) {
        std::vector<QPointer<QObject>> outside;
        for (const QPointer<QObject>& grabber : press->passiveGrabbers(point)) {
            if (grabber && !within(itemOf(grabber), held)) {
                press->removePassiveGrabber(point, grabber);
                outside.emplace_back(grabber);
            }
        }
        QObject* exclusive = press->exclusiveGrabber(point);
        if (exclusive != nullptr && within(itemOf(exclusive), held)) {
            // Something in the popup holds the press: the release goes to it and to the
            // popup's own watchers only. The handlers outside no longer watch; a tap handler
            // among them counts itself pressed until its next release, which its next click
            // brings.
            continue;
        }
        // Nothing in the popup holds the press (its controls only watch it), so the release
        // would go to every item under it: the popup holds it. Only a grab taken over from a
        // handler tells it its press is cancelled, so each outside one holds it in turn before
        // the popup takes it; an item outside that took it is cancelled the same way.
        for (const QPointer<QObject>& grabber : outside) {
            if (grabber) {
                press->setExclusiveGrabber(point, grabber);
            }
        }
        press->setExclusiveGrabber(point, held);
    }
    return true;
}

} // namespace vorrata
