#pragma once

#include "ui/kit/RowSelection.h"

#include <optional>
#include <span>
#include <string>

namespace vorrata {

/**
 * The keys of a selectable list, shared by every song list: Up and Down move the current row
 * (the one last clicked or moved to) by one, Page Up and Page Down by a page, Home and End to
 * the ends; each selects the new current row alone, or with Shift the rows from the anchor to
 * it. Return plays from the current row and the menu key opens its menu. Pure; any thread.
 */
namespace RowKeys {

enum class Key { Up, Down, PageUp, PageDown, Home, End, Return, Menu };

/** What the list does after a key. */
enum class Outcome {
    None,     // nothing to do (an empty list, Return or Menu with no current row)
    Moved,    // the current row moved (or the selection changed): show the current row
    Play,     // play the list from the current row
    OpenMenu, // open the current row's menu
};

/** A list's current row with its selection and anchor, as a click leaves them. */
struct Cursor {
    RowSelection& selection;
    std::optional<int>& anchor;
    std::optional<int>& current;
};

/**
 * Applies `key` to the list of `ids` (display order) shown `pageRows` rows at a time. With no
 * current row, Up, Page Up and End start from the last row and the other moves from the
 * first. A current row outside the list counts as none. Never throws but bad_alloc.
 */
Outcome apply(Key key, bool shift, int pageRows, std::span<const std::string> ids,
              const Cursor& cursor);

} // namespace RowKeys
} // namespace vorrata
