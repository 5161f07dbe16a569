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
}

QuickWindowOps::QuickWindowOps(QQuickWindow* window) : mWindow(window) {}

QuickWindowOps::~QuickWindowOps() {
    delete mAnimation.data();
}

QRectF QuickWindowOps::frame() const {
    return mWindow ? QRectF(mWindow->frameGeometry()) : QRectF();
}

QRectF QuickWindowOps::content() const {
    return mWindow ? QRectF(mWindow->geometry()) : QRectF();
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
    // The decorations keep their size; the content takes what is left of the frame.
    const QRect frameNow = mWindow->frameGeometry();
    const QRect contentNow = mWindow->geometry();
    const int chromeWidth = frameNow.width() - contentNow.width();
    const int chromeHeight = frameNow.height() - contentNow.height();
    const QRect rounded = target.toRect();
    mWindow->resize(rounded.width() - chromeWidth, rounded.height() - chromeHeight);
    mWindow->setFramePosition(rounded.topLeft());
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
        animation->setStartValue(QRectF(mWindow->frameGeometry()));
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
