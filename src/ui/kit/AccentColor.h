#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorrata {

/**
 * The user's accent: one of nine fixed colours the whole window is drawn in. The order of the
 * cases is the order the settings screen lists them in. Pure; any thread.
 */
enum class AccentColor { Magenta, Amber, Red, Blue, Aqua, Green, Yellow, Purple, White };

namespace AccentColors {

/** Every case, in declaration order. */
inline constexpr std::array<AccentColor, 9> allCases{
    AccentColor::Magenta, AccentColor::Amber,  AccentColor::Red,
    AccentColor::Blue,    AccentColor::Aqua,   AccentColor::Green,
    AccentColor::Yellow,  AccentColor::Purple, AccentColor::White};

/** The accent used when nothing is installed or the stored text names no case. */
inline constexpr AccentColor defaultAccent = AccentColor::Magenta;

/**
 * The case whose stored text is exactly `text` (case-sensitive, nothing trimmed); nullopt for
 * any other text, display labels included. Never throws.
 */
[[nodiscard]] std::optional<AccentColor> fromStoredText(std::string_view text) noexcept;

/** The text the settings keep for the case ("magenta"). Never throws. */
[[nodiscard]] std::string_view storedText(AccentColor accent) noexcept;

/** The label shown to the user ("Magenta"). Never throws. */
[[nodiscard]] std::string_view label(AccentColor accent) noexcept;

/** The colour as 0xRRGGBB, opaque sRGB. Never throws. */
[[nodiscard]] uint32_t rgb(AccentColor accent) noexcept;

/** The dark shade of the colour that fills behind accent-coloured marks, as 0xRRGGBB. */
[[nodiscard]] uint32_t darkShadeRgb(AccentColor accent) noexcept;

/**
 * The colour of a glyph drawn on a circle filled with the accent, as 0xRRGGBB: white on
 * magenta, red and blue, black on the lighter accents. Never throws.
 */
[[nodiscard]] uint32_t glyphRgb(AccentColor accent) noexcept;

} // namespace AccentColors
} // namespace vorrata
