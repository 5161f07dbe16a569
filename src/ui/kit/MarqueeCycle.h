#pragma once

#include <optional>
#include <string>

namespace vorrata {

/**
 * One loop of scrolling text: the text rests at its start for `startPause`, then glides left
 * at `speed` until a second copy, one gap behind it, stands where the first began, and the
 * loop starts over. Two cycles are equal when all five fields are; the view restarts its
 * animation only when the wanted cycle differs from the running one. Pure; any thread.
 */
struct MarqueeCycle {
    double width = 0;     ///< the view's width, points
    double textWidth = 0; ///< the rendered text's width, points
    std::string text;
    double speed = 50;     ///< points per second
    double startPause = 2; ///< seconds of rest before each pass

    friend bool operator==(const MarqueeCycle&, const MarqueeCycle&) = default;

    /** The gap between the two copies: a third of the view's width. */
    [[nodiscard]] static double gapFor(double width) noexcept { return width / 3; }

    /**
     * True when a text `textWidth` wide scrolls in a view `width` wide: both positive and the
     * text more than half a point wider than the view.
     */
    [[nodiscard]] static bool scrolls(double textWidth, double width) noexcept;

    /**
     * The cycle a view of these values wants: nullopt when the text does not scroll. Never
     * throws but bad_alloc.
     */
    [[nodiscard]] static std::optional<MarqueeCycle>
    wanted(double width, double textWidth, std::string text, double speed, double startPause);

    [[nodiscard]] double gap() const noexcept { return gapFor(width); }
    /** How far one pass moves the strip: the text and the gap. */
    [[nodiscard]] double distance() const noexcept { return textWidth + gap(); }
    /** Seconds of gliding per pass; a speed below 1 point per second counts as 1. */
    [[nodiscard]] double passTime() const noexcept;
    /** Seconds per loop: the rest and the pass. */
    [[nodiscard]] double loopTime() const noexcept { return startPause + passTime(); }
};

/** True when the running loop must be replaced by the wanted one (they differ). */
[[nodiscard]] bool marqueeNeedsRestart(const std::optional<MarqueeCycle>& running,
                                       const std::optional<MarqueeCycle>& wanted) noexcept;

} // namespace vorrata
