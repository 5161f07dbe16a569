/*
 * Turns one click into changes to the caller's selection and anchor, checking the index before it
 * touches either. Only a double click returns true, and it leaves the selection empty.
 */
#include "ui/kit/RowClick.h"

#include <algorithm>

namespace vorrata::RowClick {

bool apply(int index, std::span<const std::string> ids, RowSelection& selection,
           std::optional<int>& anchor, Kind kind) {
    const auto count = static_cast<long long>(ids.size());
    if (index < 0 || index >= count) {
        return false;
    }
    const std::string& id = ids[static_cast<size_t>(index)];
    switch (kind) {
    case Kind::Single:
        selection.clear();
        selection.insert(id);
        anchor = index;
        return false;
    case Kind::Double:
        selection.clear();
        anchor = index;
        return true;
    case Kind::Command:
        // A failed erase means the row was not selected, so this toggles it. The anchor moves here
        // even when the row is deselected.
        if (!selection.erase(id)) {
            selection.insert(id);
        }
        anchor = index;
        return false;
    case Kind::Shift:
        // With the anchor at 5, a click on row 2 adds rows 2 to 5, keeps earlier selections and
        // leaves the anchor at 5. An anchor outside the list falls through to a plain addition.
        if (anchor && *anchor >= 0 && *anchor < count) {
            const int from = std::min(*anchor, index);
            const int to = std::max(*anchor, index);
            selection.reserve(selection.size() + static_cast<size_t>(to - from) + 1);
            for (int row = from; row <= to; ++row) {
                selection.insert(ids[static_cast<size_t>(row)]);
            }
            return false;
        }
        selection.insert(id);
        anchor = index;
        return false;
    }
    return false;
}

} // namespace vorrata::RowClick
