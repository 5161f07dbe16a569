#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorrata {

/**
 * The design's symbol names ("play.fill") and the symbol font's code points that draw them.
 * Screens name symbols by the design's names; a name without a glyph here draws nothing.
 * Pure; any thread.
 */
namespace SymbolIcons {

struct Symbol {
    std::string_view name;
    char32_t codePoint;
};

/** Every mapped symbol, in the order screens added them. */
[[nodiscard]] std::span<const Symbol> all() noexcept;

/** The code point of a symbol name; nullopt for a name not mapped. */
[[nodiscard]] std::optional<char32_t> codePoint(std::string_view name) noexcept;

} // namespace SymbolIcons
} // namespace vorrata
