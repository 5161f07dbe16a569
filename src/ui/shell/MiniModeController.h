#pragma once

#include "ui/shell/MiniMode.h"
#include "ui/shell/WindowOps.h"

#include <QObject>
#include <QRectF>

#include <optional>

namespace vorrata {

/**
 * Carries out the mini-mode wish on the window: shrinks it to the 320-wide mini player and
 * back, keeping its top-right corner, in two phases so the columns keep their width while
 * the frame moves. A wish that changes during a move is carried out when the move ends.
 * Main thread only.
 */
class MiniModeController final : public QObject {
    Q_OBJECT

public:
    explicit MiniModeController(MiniMode& mode, QObject* parent = nullptr);

    /** The window the views live in; null while there is none. Not owned. */
    void setWindow(WindowOps* window);

    void enterMiniMode();
    void exitMiniMode();
    /** The now-playing panel's minimum height in mini mode; the window only grows for it. */
    Q_INVOKABLE void applyMiniHeight(double height);

    /** The frame remembered when mini mode last began. */
    [[nodiscard]] const std::optional<QRectF>& fullFrame() const noexcept { return mFullFrame; }

private:
    void finishEntering();
    void finishExiting();
    void growToMiniHeight();
    [[nodiscard]] double chromeHeight() const;

    MiniMode& mMode;
    WindowOps* mWindow = nullptr;
    std::optional<QRectF> mFullFrame;
};

} // namespace vorrata
