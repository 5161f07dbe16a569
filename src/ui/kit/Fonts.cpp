/*
 * Derives everything the views ask about a text role from one constant table: the role picks a
 * row, the row gives face and size, and the face gives the font name. Moving a role to another
 * face there also changes its font name and whether its text is folded.
 */
#include "ui/kit/Fonts.h"

#include "base/UnicodeText.h"

namespace vorrata::Fonts {
namespace {

struct RoleRow {
    Face face;
    double size;
};

// Indexed by the role's position.
constexpr std::array<RoleRow, 10> kRoles{{
    {Face::Display, 40},
    {Face::Display, 22},
    {Face::Display, 22},
    {Face::Digital, 18},
    {Face::Digital, 18},
    {Face::Body, 16},
    {Face::Body, 14},
    {Face::Body, 12},
    {Face::Label, 14},
    {Face::Label, 12},
}};

const RoleRow& row(Role role) noexcept {
    const auto index = static_cast<size_t>(role);
    // A value cast from outside the enum falls back to row 0 instead of reading past the end: 12
    // gives the display face at 40.
    return kRoles[index < kRoles.size() ? index : 0];
}

} // namespace

Face face(Role role) noexcept {
    return row(role).face;
}

std::string_view fontName(Face face) noexcept {
    switch (face) {
    case Face::Display:
        return doto;
    case Face::Digital:
        return dsDigital;
    case Face::Body:
        return oxaniumLight;
    case Face::Label:
        return oxaniumRegular;
    }
    return doto;
}

std::string_view fontName(Role role) noexcept {
    return fontName(face(role));
}

double size(Role role) noexcept {
    return row(role).size;
}

double wordSpacing(std::string_view fontName, double pixelSize) noexcept {
    // At 18 pixels the digital face gets 6 more per space.
    return fontName == dsDigital ? pixelSize / 3 : 0;
}

std::string text(std::string_view text, Role role) {
    if (face(role) == Face::Digital) {
        return foldDiacritics(text);
    }
    return std::string(text);
}

} // namespace vorrata::Fonts
