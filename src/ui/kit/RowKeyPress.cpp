/*
 * Translates Qt key codes and modifier bits into the list's own keys, so the list logic needs no
 * Qt; an empty result means the press is not for the list.
 */
#include "ui/kit/RowKeyPress.h"

#include <Qt>

namespace vorrata {

std::optional<RowKeys::Key> rowKeyOf(int key, int modifiers) noexcept {
    // The keypad's arrows come with the keypad bit: they are the same keys.
    const int held = modifiers & ~static_cast<int>(Qt::KeypadModifier);
    // Shift is left out of this test, so Shift with an arrow still maps to the arrow; shiftHeld
    // reports Shift separately for extending the selection.
    if ((held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return std::nullopt;
    }
    switch (key) {
    case Qt::Key_Up:
        return RowKeys::Key::Up;
    case Qt::Key_Down:
        return RowKeys::Key::Down;
    case Qt::Key_PageUp:
        return RowKeys::Key::PageUp;
    case Qt::Key_PageDown:
        return RowKeys::Key::PageDown;
    case Qt::Key_Home:
        return RowKeys::Key::Home;
    case Qt::Key_End:
        return RowKeys::Key::End;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return RowKeys::Key::Return;
    case Qt::Key_Menu:
        return RowKeys::Key::Menu;
    case Qt::Key_F10:
        // F10 counts as the menu key only with Shift; alone it is not a list key.
        if ((held & Qt::ShiftModifier) != 0) {
            return RowKeys::Key::Menu;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool shiftHeld(int modifiers) noexcept {
    return (modifiers & Qt::ShiftModifier) != 0;
}

} // namespace vorrata
