#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * The application's type scale: four faces, ten text roles with their face and size, and the
 * names of the other faces the screens and playlist covers use. Names are the design's font
 * names; FontRegistry maps each to the family and weight that is installed. Pure; any thread.
 */
namespace Fonts {

enum class Face { Display, Digital, Body, Label };

enum class Role {
    DisplayMedium,
    HeadlineLarge,
    HeadlineMedium,
    TitleLarge,
    TitleMedium,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
};

inline constexpr std::array<Role, 10> allRoles{
    Role::DisplayMedium, Role::HeadlineLarge, Role::HeadlineMedium, Role::TitleLarge,
    Role::TitleMedium,   Role::BodyLarge,     Role::BodyMedium,     Role::BodySmall,
    Role::LabelLarge,    Role::LabelMedium};

inline constexpr std::string_view doto = "Doto-ExtraBold";
inline constexpr std::string_view dsDigital = "DS-Digital";
inline constexpr std::string_view oxaniumLight = "OxaniumRoman-Light";
inline constexpr std::string_view oxaniumRegular = "OxaniumRoman-Regular";
inline constexpr std::string_view oxaniumSemiBold = "OxaniumRoman-SemiBold";
inline constexpr std::string_view oxaniumBold = "OxaniumRoman-Bold";
inline constexpr std::string_view inter = "Inter-Regular";
inline constexpr std::string_view instrumentSerif = "InstrumentSerif-Regular";
inline constexpr std::string_view sharpie = "MyFontSharpie-Regular";
/** The update console's monospaced face. */
inline constexpr std::string_view monaco = "Monaco";

/** The wordmark at the top of the sidebar: the display face at this size. */
inline constexpr double wordmarkSize = 22;

/** The face of a role. Never throws. */
[[nodiscard]] Face face(Role role) noexcept;

/** The font name of a face. Never throws. */
[[nodiscard]] std::string_view fontName(Face face) noexcept;

/** The font name of a role's face. Never throws. */
[[nodiscard]] std::string_view fontName(Role role) noexcept;

/** The role's size in points (40, 22, 22, 18, 18, 16, 14, 12, 14, 12). Never throws. */
[[nodiscard]] double size(Role role) noexcept;

/**
 * The pixels added to each space of a face at a size. The digital face's own space is a sliver
 * (its blank cell is a separate character), so words set in it would run together; it gets a
 * third of the size. Every other face keeps its own space (0).
 */
[[nodiscard]] double wordSpacing(std::string_view fontName, double pixelSize) noexcept;

/**
 * The text a role shows: the digital face has no accented glyphs, so its roles show the text
 * with its diacritics folded away (foldDiacritics); every other role shows it unchanged.
 */
[[nodiscard]] std::string text(std::string_view text, Role role);

} // namespace Fonts
} // namespace vorrata
