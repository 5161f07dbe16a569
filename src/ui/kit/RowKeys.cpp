/*
 * Applies one key to a list's cursor, writing through the references that Cursor holds. Return and
 * Menu only need a valid current row; the other keys compute a target row, clamp it, rebuild the
 * selection around it and store it as current last.
 */
#include "ui/kit/RowKeys.h"

#include <algorithm>

namespace vorrata::RowKeys {

Outcome apply(Key key, bool shift, int pageRows, std::span<const std::string> ids,
              const Cursor& cursor) {
    const int count = static_cast<int>(ids.size());
    if (count == 0) {
        return Outcome::None;
    }
    std::optional<int> current = cursor.current;
    // A list that shrank from 10 rows to 4 may leave a current row of 7. Only the local copy is
    // reset, so an outcome of None leaves the caller's cursor untouched.
    if (current && (*current < 0 || *current >= count)) {
        current.reset();
    }
    if (key == Key::Return || key == Key::Menu) {
        if (!current) {
            return Outcome::None;
        }
        cursor.current = current;
        return key == Key::Return ? Outcome::Play : Outcome::OpenMenu;
    }

    // Before the view has a height pageRows may be 0; one row is then the smallest step.
    const int page = std::max(1, pageRows);
    int target = 0;
    switch (key) {
    case Key::Up:
        target = current ? *current - 1 : count - 1;
        break;
    case Key::Down:
        target = current ? *current + 1 : 0;
        break;
    case Key::PageUp:
        target = current ? *current - page : count - 1;
        break;
    case Key::PageDown:
        target = current ? *current + page : 0;
        break;
    case Key::Home:
        target = 0;
        break;
    case Key::End:
        target = count - 1;
        break;
    case Key::Return:
    case Key::Menu:
        break;
    }
    // In a list of 10, Page Down by 5 from row 7 gives 12, clamped to 9. Up on row 0 stays there,
    // yet still reselects and reports Moved.
    target = std::clamp(target, 0, count - 1);

    std::optional<int>& anchor = cursor.anchor;
    RowSelection& selection = cursor.selection;
    if (shift) {
        // The range runs from the anchor, which a first Shift move sets where the cursor was.
        if (!anchor || *anchor < 0 || *anchor >= count) {
            anchor = current.value_or(target);
        }
        const int from = std::min(*anchor, target);
        const int to = std::max(*anchor, target);
        // Clearing first lets the range shrink: with the anchor at 3, moving from row 6 to 5
        // leaves 3 to 5. Unlike a Shift click, this drops rows selected outside the range.
        selection.clear();
        selection.reserve(static_cast<size_t>(to - from) + 1);
        for (int row = from; row <= to; ++row) {
            selection.insert(ids[static_cast<size_t>(row)]);
        }
    } else {
        selection.clear();
        selection.insert(ids[static_cast<size_t>(target)]);
        anchor = target;
    }
    cursor.current = target;
    return Outcome::Moved;
}

} // namespace vorrata::RowKeys
