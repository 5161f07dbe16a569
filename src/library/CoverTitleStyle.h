#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** Horizontal alignment of a playlist cover's title. */
enum class CoverTitleAlign { Leading, Center, Trailing };

/** "leading", "center" or "trailing". */
[[nodiscard]] std::string_view coverTitleAlignText(CoverTitleAlign align) noexcept;

/** The alignment named by exactly one of those texts, else nullopt. */
[[nodiscard]] std::optional<CoverTitleAlign>
coverTitleAlignFromText(std::string_view text) noexcept;

/**
 * Size and placement of the title block on a playlist's custom cover. Stored as a small
 * JSON object in `playlists.coverTitleStyle` and passed unchanged to paired devices; the
 * standard style is stored as NULL. Fields may be changed in place. Any thread.
 */
struct CoverTitleStyle {
    double widthPct = 0.7;   // of the cover width
    double lineHeight = 1.0; // line height factor
    CoverTitleAlign align = CoverTitleAlign::Center;
    double posX = 0.5; // of the cover width; 0.5 is the middle
    double posY = 0.5; // of the cover height

    /** widthPct 0.7, lineHeight 1.0, centred, posX 0.5, posY 0.5. */
    [[nodiscard]] static constexpr CoverTitleStyle standard() noexcept { return {}; }

    /**
     * A copy with each number brought into its bounds (widthPct 0.1…1.1, lineHeight
     * 0.3…2.5, posX and posY −0.25…1.25); infinities go to the bounds, NaN stays NaN.
     */
    [[nodiscard]] CoverTitleStyle clamped() const noexcept;

    /**
     * The style stored as `text` (NULL → nullopt). Never fails: text that is not a JSON
     * object gives the standard style, and each missing or ill-typed member its standard
     * value. The result is clamped.
     */
    [[nodiscard]] static CoverTitleStyle decode(const std::optional<std::string>& text);

    /**
     * The compact JSON text to store for `style` after clamping ("widthPct", "lineHeight",
     * "align", "posX", "posY" in that order), or nullopt for the standard style and for a
     * style that cannot be written (a NaN field): store nullopt as NULL.
     */
    [[nodiscard]] static std::optional<std::string> encode(const CoverTitleStyle& style);

    friend bool operator==(const CoverTitleStyle&, const CoverTitleStyle&) = default;
    [[nodiscard]] size_t hash() const;
};

} // namespace vorrata

template <> struct std::hash<vorrata::CoverTitleStyle> {
    size_t operator()(const vorrata::CoverTitleStyle& style) const { return style.hash(); }
};
