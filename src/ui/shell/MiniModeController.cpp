#include "ui/shell/MiniModeController.h"

#include <algorithm>
#include <cmath>

namespace vorrata {

MiniModeController::MiniModeController(MiniMode& mode, QObject* parent)
    : QObject(parent), mMode(mode) {
    connect(&mMode, &MiniMode::isOnChanged, this, [this] {
        if (mMode.isOn()) {
            enterMiniMode();
        } else {
            exitMiniMode();
        }
    });
    // The now-playing panel may report its height through the mode itself.
    connect(&mMode, &MiniMode::heightChanged, this, &MiniModeController::growToMiniHeight);
    connect(&mMode, &MiniMode::menuBarHeightChanged, this, &MiniModeController::growToMiniHeight);
}

void MiniModeController::setWindow(WindowOps* window) {
    mWindow = window;
}

double MiniModeController::chromeHeight() const {
    return mWindow->frame().height() - mWindow->content().height();
}

void MiniModeController::enterMiniMode() {
    if (mWindow == nullptr || mMode.phase() != MiniMode::Phase::Full) {
        return;
    }
    if (mWindow->isFullScreen()) {
        mMode.setOn(false);
        return;
    }
    const QRectF frame = mWindow->frame();
    mFullFrame = frame;
    mMode.setSlideWidth(mWindow->content().width());
    mMode.setPhase(MiniMode::Phase::Collapsing);
    const double height = std::round(chromeHeight() + mMode.miniContentHeight());
    // The mini width is the content's; a frame with side borders is that much wider.
    const double width = kMiniWidth + frame.width() - mWindow->content().width();
    mWindow->animateFrame(QRectF(frame.x() + frame.width() - width, frame.y(), width, height),
                          [this] { finishEntering(); });
}

void MiniModeController::finishEntering() {
    mMode.setSlideWidth(std::nullopt);
    mMode.setPhase(MiniMode::Phase::Mini);
    if (mWindow != nullptr) {
        mWindow->setMaximumContentSize(QSizeF(kMiniWidth, kUnboundedWindowSide));
    }
    if (!mMode.isOn()) {
        exitMiniMode();
    }
}

void MiniModeController::exitMiniMode() {
    if (mWindow == nullptr || mMode.phase() != MiniMode::Phase::Mini) {
        return;
    }
    mWindow->setMaximumContentSize(QSizeF(kUnboundedWindowSide, kUnboundedWindowSide));
    const QRectF frame = mWindow->frame();
    const QSizeF size =
        mFullFrame ? mFullFrame->size() : QSizeF(kFullWidth, chromeHeight() + kFullHeight);
    double x = frame.x() + frame.width() - size.width();
    double y = frame.y();
    if (const auto area = mWindow->availableArea()) {
        // The right and top edges win when the frame is larger than the area.
        x = std::max(x, area->left());
        x = std::min(area->x() + area->width() - size.width(), x);
        y = std::min(area->y() + area->height() - size.height(), y);
        y = std::max(y, area->top());
    }
    mMode.setSlideWidth(size.width());
    mMode.setPhase(MiniMode::Phase::Expanding);
    mWindow->animateFrame(QRectF(QPointF(x, y), size), [this] { finishExiting(); });
}

void MiniModeController::finishExiting() {
    mMode.setSlideWidth(std::nullopt);
    mMode.setPhase(MiniMode::Phase::Full);
    if (mMode.isOn()) {
        enterMiniMode();
    }
}

void MiniModeController::applyMiniHeight(double height) {
    if (height != mMode.height()) {
        mMode.setHeight(height); // grows through heightChanged
    } else {
        growToMiniHeight();
    }
}

void MiniModeController::growToMiniHeight() {
    if (mWindow == nullptr || mMode.phase() != MiniMode::Phase::Mini || mMode.height() <= 0) {
        return;
    }
    const double target = std::round(chromeHeight() + mMode.miniContentHeight());
    const QRectF frame = mWindow->frame();
    if (frame.height() < target) {
        // The width is the mini width again, not the frame's: on a busy desktop the window
        // may still report a step of the shrink it has already left, and growing from that
        // report would leave the mini window that much wider for good. The right edge stays.
        const double width = kMiniWidth + frame.width() - mWindow->content().width();
        mWindow->animateFrame(QRectF(frame.x() + frame.width() - width, frame.y(), width, target),
                              {});
    }
}

} // namespace vorrata
