#include "ui/shell/WindowOps.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace vorrata {

namespace {
constexpr int kAnimationMillis = 300;
// Longer than any manager takes to confirm a move, short enough that a frame the manager
// chose itself (clamped to the screen, say) is soon the one measured from.
constexpr qint64 kPendingMillis = 1000;
// How often a finished move asks whether the window stands where it was sent.
constexpr int kPlacedPollMillis = 16;

QRect contentFor(const QRect& frame, const QMargins& margins) {
    return frame.marginsRemoved(margins);
}
} // namespace

QuickWindowOps::QuickWindowOps(QQuickWindow* window) : mWindow(window) {}

QuickWindowOps::~QuickWindowOps() {
    delete mAnimation.data();
    delete mPlacedWait.data();
}

std::optional<QRect> QuickWindowOps::pendingFrame() const {
    if (mPending && (!mWindow || mWindow->frameGeometry() == *mPending ||
                     mPendingSince.elapsed() > kPendingMillis)) {
        mPending.reset();
    }
    return mPending;
}

QRectF QuickWindowOps::frame() const {
    if (!mWindow) {
        return {};
    }
    return QRectF(pendingFrame().value_or(mWindow->frameGeometry()));
}

QRectF QuickWindowOps::content() const {
    if (!mWindow) {
        return {};
    }
    if (const auto pending = pendingFrame()) {
        return QRectF(contentFor(*pending, mWindow->frameMargins()));
    }
    return QRectF(mWindow->geometry());
}

bool QuickWindowOps::isFullScreen() const {
    return mWindow && (mWindow->windowStates() & Qt::WindowFullScreen);
}

std::optional<QRectF> QuickWindowOps::availableArea() const {
    if (!mWindow || mWindow->screen() == nullptr) {
        return std::nullopt;
    }
    return QRectF(mWindow->screen()->availableGeometry());
}

void QuickWindowOps::setMaximumContentSize(QSizeF size) {
    if (mWindow) {
        mWindow->setMaximumSize(size.toSize());
    }
}

void QuickWindowOps::placeFrame(const QRectF& target) {
    if (!mWindow) {
        return;
    }
    // The decorations keep their size; the content takes what is left of the frame. One
    // request for place and size together: a resize on its own would go out with the place the
    // window last reported, and a manager that applies it moves the window there first.
    const QRect rounded = target.toRect();
    mWindow->setGeometry(contentFor(rounded, mWindow->frameMargins()));
    mPending = rounded;
    mPendingSince.start();
}

void QuickWindowOps::animateFrame(QRectF target, std::function<void()> done) {
    if (!mWindow) {
        return;
    }
    // Queued, so the caller finishes its own state changes before the window moves.
    QTimer::singleShot(0, mWindow, [this, target, done = std::move(done)]() mutable {
        if (!mWindow) {
            return;
        }
        delete mAnimation.data();
        delete mPlacedWait.data();
        // Whatever the pointer lights now, it will not be over it once the window has moved.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(mWindow, &leave);
        auto* animation = new QVariantAnimation(mWindow);
        mAnimation = animation;
        animation->setDuration(kAnimationMillis);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(frame());
        animation->setEndValue(target);
        QObject::connect(animation, &QVariantAnimation::valueChanged, mWindow,
                         [this](const QVariant& value) { placeFrame(value.toRectF()); });
        QObject::connect(animation, &QVariantAnimation::finished, mWindow,
                         [this, target, done = std::move(done)] {
                             placeFrame(target);
                             followPointerWhenPlaced();
                             if (done) {
                                 done();
                             }
                         });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void QuickWindowOps::followPointerWhenPlaced() {
    if (!mWindow) {
        return;
    }
    delete mPlacedWait.data();
    auto* wait = new QTimer(mWindow);
    mPlacedWait = wait;
    wait->setInterval(kPlacedPollMillis);
    // The pending frame goes when the window reports it, or when the manager has had its time.
    QObject::connect(wait, &QTimer::timeout, mWindow, [this, wait] {
        if (pendingFrame()) {
            return;
        }
        wait->deleteLater();
        followPointer();
    });
    wait->start();
}

void QuickWindowOps::followPointer() {
    if (!mWindow || !mWindow->isVisible()) {
        return;
    }
    const QPointF global = QCursor::pos(mWindow->screen());
    const QPointF local = mWindow->mapFromGlobal(global);
    // A held button belongs to a drag or a press the window hears for itself.
    if (QRectF(QPointF(0, 0), mWindow->size()).contains(local) &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        QHoverEvent move(QEvent::HoverMove, local, global, local,
                         QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(mWindow, &move);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(mWindow, &leave);
    }
}

} // namespace vorrata
