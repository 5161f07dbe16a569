#pragma once

#include <optional>

namespace vorrata {

/**
 * Keeps keyboard selection and pointer hover from fighting in a list driven by the arrow
 * keys: when the list scrolls under a pointer that has not moved, the hover it reports
 * must not pull the selection back. After a key press the gate remembers where the
 * pointer was and refuses hover at exactly that place until the pointer is reported
 * anywhere else. Points are global pointer positions. Main thread (a plain value).
 */
class PointerHoverGate {
public:
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    /**
     * Records the pointer location at a keyboard move of the selection (the gate closes).
     * Callers skip this while their list is empty, so an earlier record stays.
     */
    void noteKeyPress(Point pointer) noexcept { mPointerAtLastKey = pointer; }

    /**
     * Whether a hover reported now may change the selection: false only while a key
     * press is recorded at exactly `pointer`. Any other location opens the gate.
     */
    [[nodiscard]] bool allowsHover(Point pointer) noexcept {
        if (mPointerAtLastKey && *mPointerAtLastKey == pointer) {
            return false;
        }
        mPointerAtLastKey.reset();
        return true;
    }

    /** The location recorded at the last key press, or nullopt while the gate is open. */
    [[nodiscard]] const std::optional<Point>& pointerAtLastKey() const noexcept {
        return mPointerAtLastKey;
    }

private:
    std::optional<Point> mPointerAtLastKey;
};

} // namespace vorrata
