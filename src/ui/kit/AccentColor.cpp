/*
 * Keeps the texts and colours of the accents in one table and answers lookups from it. The
 * accessors reach their row through row(), which uses the case's position as the index, and
 * fromStoredText searches the same rows for the opposite direction. Only glyphRgb decides by a
 * switch.
 */
#include "ui/kit/AccentColor.h"

namespace vorrata::AccentColors {
namespace {

struct Row {
    std::string_view stored;
    std::string_view label;
    uint32_t rgb;
    uint32_t darkShade;
};

// Indexed by the case's position; the settings table stores `stored`.
constexpr std::array<Row, 9> kRows{{
    {"magenta", "Magenta", 0xFF1B5E, 0x3D0A1E},
    {"amber", "Amber", 0xFF7A1A, 0x3D1D06},
    {"red", "Red", 0xFF1744, 0x3D0A12},
    {"blue", "Blue", 0x2979FF, 0x0A1E3D},
    {"aqua", "Aqua", 0x00F0C0, 0x003A2E},
    {"green", "Green", 0x33FF66, 0x0C3D18},
    {"yellow", "Yellow", 0xFFD600, 0x3D3300},
    {"purple", "Purple", 0xBB86FC, 0x2D1A3D},
    {"white", "White", 0xFFFFFF, 0x3D3D3D},
}};

// An index past the table falls back to row 0, magenta, the same case as defaultAccent. A negative
// value cast to size_t becomes huge and lands there too.
const Row& row(AccentColor accent) noexcept {
    const auto index = static_cast<size_t>(accent);
    return kRows[index < kRows.size() ? index : 0];
}

} // namespace

std::optional<AccentColor> fromStoredText(std::string_view text) noexcept {
    for (AccentColor accent : allCases) {
        if (row(accent).stored == text) {
            return accent;
        }
    }
    return std::nullopt;
}

std::string_view storedText(AccentColor accent) noexcept {
    return row(accent).stored;
}

std::string_view label(AccentColor accent) noexcept {
    return row(accent).label;
}

uint32_t rgb(AccentColor accent) noexcept {
    return row(accent).rgb;
}

uint32_t darkShadeRgb(AccentColor accent) noexcept {
    return row(accent).darkShade;
}

uint32_t glyphRgb(AccentColor accent) noexcept {
    switch (accent) {
    case AccentColor::Magenta:
    case AccentColor::Red:
    case AccentColor::Blue:
        return 0xFFFFFF;
    // A case added to the enum gets black glyphs unless it is listed above.
    default:
        return 0x000000;
    }
}

} // namespace vorrata::AccentColors
