#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** A colour as sRGB components and opacity, each 0 to 1. */
struct Rgba {
    double red = 1;
    double green = 1;
    double blue = 1;
    double alpha = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

/**
 * A playlist cover title's settings: its stored font key and colour text, and the rules that
 * size the title. Stored keys and colours come from the database and phones, so any bytes are
 * accepted and fall back (the marker face, opaque white). Pure; any thread.
 */
namespace CoverStyle {

/** A font's design name and whether the title is shown upper-cased. */
struct Font {
    std::string_view name;
    bool upperCased;
    friend bool operator==(const Font&, const Font&) = default;
};

/**
 * The font of a key, compared after upper-casing: INTER, OXANIUM, DOTO, INSTRUMENT; any other
 * key (any bytes), and no key, give the marker face with an upper-cased title.
 */
[[nodiscard]] Font font(const std::optional<std::string>& key) noexcept;

/** The title as the key's font shows it: upper-cased (full Unicode mapping) or unchanged. */
[[nodiscard]] std::string displayText(std::string_view text, const std::optional<std::string>& key);

/**
 * The piece between white space with the most characters (the first among equals); the text
 * itself when it has none.
 */
[[nodiscard]] std::string longestWord(std::string_view text);

/**
 * The size at which a word measured `measured` wide at size `at` fills `available`, capped at
 * `cap`; the cap when nothing was measured (0, negative or NaN).
 */
[[nodiscard]] double fittedFontSize(double available, double measured, double at,
                                    double cap) noexcept;

/**
 * The colour of a text of six (RRGGBB) or eight (RRGGBBAA) hexadecimal digits, either case,
 * with any "#" before or after; opaque white for no text and anything else.
 */
[[nodiscard]] Rgba rgba(const std::optional<std::string>& text) noexcept;

} // namespace CoverStyle
} // namespace vorrata
