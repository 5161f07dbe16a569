#pragma once

#include "ui/kit/RowKeys.h"

#include <optional>

namespace vorrata {

/**
 * Which key of a song list (RowKeys) a press of Qt's `key` with `modifiers` (Qt's keyboard
 * modifier bits) is: the arrows, Page Up and Down, Home, End, Return and Enter, the menu key
 * and Shift+F10; none for any other key, or for these with Ctrl, Alt or Meta held (the
 * window's shortcuts). Any thread.
 */
[[nodiscard]] std::optional<RowKeys::Key> rowKeyOf(int key, int modifiers) noexcept;

/** Whether Shift is among `modifiers`. */
[[nodiscard]] bool shiftHeld(int modifiers) noexcept;

} // namespace vorrata
