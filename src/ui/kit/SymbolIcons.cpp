#include "ui/kit/SymbolIcons.h"

#include <array>

namespace vorrata::SymbolIcons {
namespace {

// Material Icons code points; later screens add their names below.
constexpr std::array<Symbol, 10> kSymbols{{
    {"checkmark.square.fill", 0xE834},    // check_box
    {"square", 0xE835},                   // check_box_outline_blank
    {"music.note", 0xE405},               // music_note
    {"music.note.list", 0xE03D},          // queue_music
    {"person.fill", 0xE7FD},              // person
    {"play.fill", 0xE037},                // play_arrow
    {"ellipsis", 0xE5D3},                 // more_horiz
    {"xmark", 0xE5CD},                    // close
    {"chevron.right", 0xE5CC},            // chevron_right
    {"exclamationmark.triangle", 0xE002}, // warning
}};

} // namespace

std::span<const Symbol> all() noexcept {
    return kSymbols;
}

std::optional<char32_t> codePoint(std::string_view name) noexcept {
    for (const Symbol& symbol : kSymbols) {
        if (symbol.name == name) {
            return symbol.codePoint;
        }
    }
    return std::nullopt;
}

} // namespace vorrata::SymbolIcons
