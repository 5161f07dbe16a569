#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWindow>

#include <cstdint>

namespace vorrata {

/**
 * Whether nothing of a top-level window can be seen: it is minimised or hidden, or other
 * windows cover all of it, as the X server says through its visibility events. Qt treats a
 * covered window as exposed, so what it draws there nobody sees. Under a compositing window
 * manager every window counts as unobscured, and on other platforms nothing is ever covered:
 * only minimised and hidden count there. Main thread only; the window must outlive the watch.
 */
class WindowCover : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
    Q_PROPERTY(bool isCovered READ isCovered NOTIFY coveredChanged FINAL)
    Q_PROPERTY(bool isUnseen READ isUnseen NOTIFY unseenChanged FINAL)

public:
    explicit WindowCover(QObject* parent = nullptr);
    ~WindowCover() override;
    WindowCover(const WindowCover&) = delete;
    WindowCover& operator=(const WindowCover&) = delete;

    /** Starts watching `window` (its native window is made if it is not yet); once only. */
    void watch(QWindow* window);

    [[nodiscard]] bool isCovered() const noexcept { return mCovered; }
    /** Nothing of the watched window can be seen; false before a watch. */
    [[nodiscard]] bool isUnseen() const noexcept { return mUnseen; }
    /** The rule of isUnseen: minimised, hidden or covered whole. */
    [[nodiscard]] static bool unseen(QWindow::Visibility visibility, bool covered) noexcept;

    /** Whether an X visibility state (the event's `state` byte) leaves nothing of a window seen. */
    [[nodiscard]] static bool coversAll(uint8_t visibilityState) noexcept;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void coveredChanged(bool covered);
    void unseenChanged(bool unseen);

private:
    void setCovered(bool covered);
    void reconsider();

    QWindow* mWindow = nullptr;
    uint32_t mNativeWindow = 0;
    bool mCovered = false;
    bool mUnseen = false;
    bool mWatching = false;
    bool mFiltering = false;
};

} // namespace vorrata
