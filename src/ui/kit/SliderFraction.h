#pragma once

namespace vorrata {

/**
 * The neon slider's two fractions: what its fill shows for a value, and what a pointer
 * position along it reports. Pure; any thread.
 */
namespace SliderFraction {

/** The fill's fraction: `value` clamped to 0…1; a value that is not finite shows as 0. */
[[nodiscard]] double shown(double value) noexcept;

/**
 * The fraction under a pointer at `x` along a bar `width` wide: x / width clamped to 0…1, so
 * a drag past either end pins 0 or 1; 0 when the quotient is not finite (a zero width).
 */
[[nodiscard]] double atPointer(double x, double width) noexcept;

} // namespace SliderFraction
} // namespace vorrata
