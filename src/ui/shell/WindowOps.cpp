#include "ui/shell/WindowOps.h"

#include <QEasingCurve>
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

QRect contentFor(const QRect& frame, const QMargins& margins) {
    return frame.marginsRemoved(margins);
}
} // namespace

QuickWindowOps::QuickWindowOps(QQuickWindow* window) : mWindow(window) {}

QuickWindowOps::~QuickWindowOps() {
    delete mAnimation.data();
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
                             if (done) {
                                 done();
                             }
                         });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace vorrata
