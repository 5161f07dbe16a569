/*
 * Keeps the window's content rectangle between runs as four decimal strings under one key. Reading
 * it back parses the strings, rejects the whole set if any part is unusable, and passes the
 * rectangle on to be fitted to the present screens.
 */
#include "ui/shell/WindowPlacement.h"

#include "base/Log.h"
#include "base/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace vorrata {

namespace {

// Larger than any screen, small enough that sums of these never overflow.
constexpr int kLargestSide = 1 << 15;

// The whole text must be one integer strictly between -32768 and 32768. "12px" fails because
// parsing stops before the end, and empty text fails in from_chars itself.
std::optional<int> number(const std::string& text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || value <= -kLargestSide || value >= kLargestSide) {
        return std::nullopt;
    }
    return value;
}

} // namespace

namespace WindowPlacement {

void store(UserDefaults& defaults, const QRect& content) {
    defaults.setStringArray(kKey,
                            {std::to_string(content.x()), std::to_string(content.y()),
                             std::to_string(content.width()), std::to_string(content.height())});
}

std::optional<QRect> restored(const UserDefaults& defaults, const std::vector<QRect>& screens) {
    const std::vector<std::string> stored = defaults.stringArray(kKey);
    if (stored.empty()) {
        return std::nullopt;
    }
    std::vector<int> values;
    for (const std::string& text : stored) {
        if (const auto value = number(text)) {
            values.push_back(*value);
        }
    }
    // Both sizes are checked because bad strings are skipped above: five strings with one
    // unreadable would still leave four values, possibly in the wrong places.
    if (values.size() != 4 || stored.size() != 4 || values[2] <= 0 || values[3] <= 0) {
        log("WindowPlacement", "the stored window geometry is not a rectangle; the window "
                               "opens at its first size");
        return std::nullopt;
    }
    return fitted(QRect(values[0], values[1], values[2], values[3]), screens);
}

std::optional<QRect> fitted(const QRect& stored, const std::vector<QRect>& screens) {
    if (screens.empty() || stored.isEmpty()) {
        return std::nullopt;
    }
    // The top edge is where the title bar is grabbed; a sliver of it is enough.
    const QRect topEdge(stored.x(), stored.y(), stored.width(), 1);
    for (const QRect& screen : screens) {
        if (screen.intersects(topEdge)) {
            return stored;
        }
    }
    const QRect& screen = screens.front();
    const QSize size = stored.size().boundedTo(screen.size());
    // Uses left plus width since QRect::right() is one less. The size was bounded first, so the
    // upper limit never falls below the lower one, as clamp requires. On a 1920 wide screen at 0,
    // an 800 wide window stored at x 2500 lands at 1120.
    const int x =
        std::clamp(stored.x(), screen.left(), screen.left() + screen.width() - size.width());
    const int y =
        std::clamp(stored.y(), screen.top(), screen.top() + screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace WindowPlacement

} // namespace vorrata
