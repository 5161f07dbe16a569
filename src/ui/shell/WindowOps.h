#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class QQuickWindow;
class QTimer;
class QVariantAnimation;

namespace vorrata {

/** A window side without a limit (Qt's own largest window size). */
inline constexpr double kUnboundedWindowSide = (1 << 24) - 1;

/**
 * What mini mode does to the window it lives in. Rectangles are in screen coordinates with y
 * growing downwards; `frame` includes the window manager's decorations, `content` does not.
 */
class WindowOps {
public:
    virtual ~WindowOps() = default;

    [[nodiscard]] virtual QRectF frame() const = 0;
    [[nodiscard]] virtual QRectF content() const = 0;
    [[nodiscard]] virtual bool isFullScreen() const = 0;
    /** The usable area of the window's screen (no panels or docks); none without a screen. */
    [[nodiscard]] virtual std::optional<QRectF> availableArea() const = 0;
    /** An unbounded side is kUnboundedWindowSide. */
    virtual void setMaximumContentSize(QSizeF size) = 0;
    /**
     * Moves the frame to `target` over 0.3 s, easing in and out, and then calls `done` (may be
     * empty) on the main thread. Returns at once. What lights under the pointer follows the
     * pointer itself: the window moves under a pointer that does not, so a place in the window
     * the pointer was reported at before the move is no longer where it is.
     */
    virtual void animateFrame(QRectF target, std::function<void()> done) = 0;
};

/**
 * WindowOps over a Qt Quick window. Placing a window needs a window system that lets clients
 * do so (X11, XWayland); on native Wayland only the sizes take effect.
 *
 * A window manager confirms a move some time after it was asked for, and until then the window
 * reports where it was. So the frame last asked for stands as the window's frame until the
 * window reports it, or for at most a second when the manager put the window elsewhere: a
 * toggle right after a move measures from where the window is going, not from a step of the
 * move it has already left.
 *
 * The window hears nothing of the pointer while it moves under it, and would light what lies
 * where the pointer last was in it. So a move puts out every light of the pointer as it starts,
 * and once the window stands where the move took it, the pointer is told to it where it is:
 * over the window, as a move of the pointer there; elsewhere, as the pointer leaving it.
 */
class QuickWindowOps final : public WindowOps {
public:
    explicit QuickWindowOps(QQuickWindow* window);
    ~QuickWindowOps() override;

    [[nodiscard]] QRectF frame() const override;
    [[nodiscard]] QRectF content() const override;
    [[nodiscard]] bool isFullScreen() const override;
    [[nodiscard]] std::optional<QRectF> availableArea() const override;
    void setMaximumContentSize(QSizeF size) override;
    void animateFrame(QRectF target, std::function<void()> done) override;

    /** Tells the window where the pointer is now (over it, or away), as the move's end does. */
    void followPointer();

private:
    void placeFrame(const QRectF& frame);
    /** Follows the pointer once the window reports the frame last asked for. */
    void followPointerWhenPlaced();
    /** The frame asked for last while the window has not reported it yet. */
    [[nodiscard]] std::optional<QRect> pendingFrame() const;

    QPointer<QQuickWindow> mWindow;
    QPointer<QVariantAnimation> mAnimation;
    mutable std::optional<QRect> mPending;
    QElapsedTimer mPendingSince;
    QPointer<QTimer> mPlacedWait;
};

} // namespace vorrata
