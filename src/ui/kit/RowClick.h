#pragma once

#include "ui/kit/RowSelection.h"

#include <optional>
#include <span>
#include <string>

namespace vorrata {

/**
 * How a click on a row of a selectable list changes the selection and its anchor (the row a
 * Shift click extends from), and whether it asks to play. Pure; any thread.
 */
namespace RowClick {

enum class Kind { Single, Double, Command, Shift };

/**
 * Applies a click of `kind` on row `index` of `ids` (display order) to `selection` and
 * `anchor`. Returns true when the caller should play the list from `index` (a double click).
 * An index outside the list changes nothing and returns false. Never throws but bad_alloc.
 */
bool apply(int index, std::span<const std::string> ids, RowSelection& selection,
           std::optional<int>& anchor, Kind kind);

} // namespace RowClick
} // namespace vorrata
