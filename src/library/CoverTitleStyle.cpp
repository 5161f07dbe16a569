/*
 * Converts a cover's title style to and from its stored JSON text. Both directions pass through
 * clamped(), so numbers out of bounds neither enter from storage nor get written to it. The
 * standard style is written as nullopt, which decode reads back as the standard style. A new field
 * has to be added to clamped, decode, encode and hash alike.
 */
#include "library/CoverTitleStyle.h"

#include "library/ValueHash.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vorrata {

namespace {

// Unlike std::clamp, keeps NaN as it is, so encode() can refuse it instead of storing a
// bound the user never chose.
double limit(double value, double lowest, double highest) {
    if (std::isnan(value)) {
        return value;
    }
    return value < lowest ? lowest : (value > highest ? highest : value);
}

// Integers count as numbers, so a stored 1 reads as 1.0. A null, a string or a missing member
// gives the fallback.
double numberOr(const nlohmann::json& object, const char* name, double fallback) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_number()) {
        return fallback;
    }
    return member->get<double>();
}

} // namespace

std::string_view coverTitleAlignText(CoverTitleAlign align) noexcept {
    switch (align) {
    case CoverTitleAlign::Leading:
        return "leading";
    case CoverTitleAlign::Trailing:
        return "trailing";
    // Center shares the final return, so a value outside the enum also yields "center" and the
    // function always returns a text.
    case CoverTitleAlign::Center:
        break;
    }
    return "center";
}

std::optional<CoverTitleAlign> coverTitleAlignFromText(std::string_view text) noexcept {
    // Searches through coverTitleAlignText, so both directions use the same spellings. A new
    // alignment must join this list or its text will not be read back. The match is
    // case-sensitive: "Center" gives nullopt.
    for (const auto align :
         {CoverTitleAlign::Leading, CoverTitleAlign::Center, CoverTitleAlign::Trailing}) {
        if (coverTitleAlignText(align) == text) {
            return align;
        }
    }
    return std::nullopt;
}

CoverTitleStyle CoverTitleStyle::clamped() const noexcept {
    CoverTitleStyle style = *this;
    style.widthPct = limit(widthPct, 0.1, 1.1);
    style.lineHeight = limit(lineHeight, 0.3, 2.5);
    style.posX = limit(posX, -0.25, 1.25);
    style.posY = limit(posY, -0.25, 1.25);
    return style;
}

// Each member falls back on its own: {"posX": 3, "align": "left"} gives posX 1.25 after clamping,
// centred alignment and standard values for the rest.
CoverTitleStyle CoverTitleStyle::decode(const std::optional<std::string>& text) {
    if (!text) {
        return standard();
    }
    const auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        return standard(); // also what a parse error gives (a discarded value)
    }
    const CoverTitleStyle fallback = standard();
    CoverTitleStyle style;
    style.widthPct = numberOr(json, "widthPct", fallback.widthPct);
    style.lineHeight = numberOr(json, "lineHeight", fallback.lineHeight);
    style.posX = numberOr(json, "posX", fallback.posX);
    style.posY = numberOr(json, "posY", fallback.posY);
    const auto align = json.find("align");
    if (align != json.end() && align->is_string()) {
        style.align =
            coverTitleAlignFromText(align->get_ref<const std::string&>()).value_or(fallback.align);
    }
    return style.clamped();
}

std::optional<std::string> CoverTitleStyle::encode(const CoverTitleStyle& style) {
    const CoverTitleStyle bounded = style.clamped();
    if (bounded == standard()) {
        return std::nullopt;
    }
    // Clamping has already made infinities finite, so only NaN is stopped here. It gets past the
    // comparison above because NaN equals nothing, and JSON has no way to write it.
    for (const double field : {bounded.widthPct, bounded.lineHeight, bounded.posX, bounded.posY}) {
        if (!std::isfinite(field)) {
            return std::nullopt;
        }
    }
    // ordered_json keeps the members in the order they are added; plain json would sort them by
    // name and put "align" first.
    nlohmann::ordered_json json;
    json["widthPct"] = bounded.widthPct;
    json["lineHeight"] = bounded.lineHeight;
    json["align"] = coverTitleAlignText(bounded.align);
    json["posX"] = bounded.posX;
    json["posY"] = bounded.posY;
    return json.dump();
}

size_t CoverTitleStyle::hash() const {
    return HashBuilder()
        .add(widthPct)
        .add(lineHeight)
        .add(coverTitleAlignText(align))
        .add(posX)
        .add(posY)
        .value();
}

} // namespace vorrata
