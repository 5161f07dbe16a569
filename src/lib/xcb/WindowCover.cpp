#include "lib/xcb/WindowCover.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vorrata {

namespace {

xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Adds visibility changes to the events this client takes for `window`, keeping the ones Qt
// asked for: the server keeps one mask per client and window, and setting it replaces it.
bool askForVisibility(xcb_connection_t* connection, uint32_t window) {
    const auto cookie = xcb_get_window_attributes(connection, window);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
    if (!reply) {
        return false;
    }
    const uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    return true;
}

} // namespace

WindowCover::WindowCover(QObject* parent) : QObject(parent) {}

void WindowCover::watch(QWindow* window) {
    if (mWatching || window == nullptr) {
        return;
    }
    mWatching = true;
    mWindow = window;
    connect(window, &QWindow::visibilityChanged, this, &WindowCover::reconsider);
    // A window hidden and shown again may come back uncovered without a word on its old
    // state: the server speaks again once it is mapped, and until then nothing shows anyway.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            setCovered(false);
        }
    });
    reconsider();
    xcb_connection_t* connection = xConnection();
    if (connection == nullptr) {
        return;
    }
    mNativeWindow = static_cast<uint32_t>(window->winId());
    if (askForVisibility(connection, mNativeWindow)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        mFiltering = true;
    }
}

WindowCover::~WindowCover() {
    if (mFiltering && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool WindowCover::unseen(QWindow::Visibility visibility, bool covered) noexcept {
    return covered || visibility == QWindow::Minimized || visibility == QWindow::Hidden;
}

void WindowCover::setCovered(bool covered) {
    if (covered == mCovered) {
        return;
    }
    mCovered = covered;
    emit coveredChanged(covered);
    reconsider();
}

void WindowCover::reconsider() {
    const bool now = mWindow != nullptr && unseen(mWindow->visibility(), mCovered);
    if (now != mUnseen) {
        mUnseen = now;
        emit unseenChanged(now);
    }
}

bool WindowCover::coversAll(uint8_t visibilityState) noexcept {
    return visibilityState == XCB_VISIBILITY_FULLY_OBSCURED;
}

bool WindowCover::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_VISIBILITY_NOTIFY) {
        return false;
    }
    const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
    if (visibility->window != mNativeWindow) {
        return false;
    }
    setCovered(coversAll(visibility->state));
    return false; // Qt may want the event too
}

} // namespace vorrata
