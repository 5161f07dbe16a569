#pragma once

#include "library/Track.h"
#include "ui/kit/RowClick.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * What kind of click reached a track row. Ctrl (the desktop's Command) wins over Shift; a
 * click without either is a double click from the second tap of a multi-click on, so a
 * double click arrives as single then double and a triple as single, double, double. The
 * modifiers are those held when the click is delivered, not those stored in the event.
 * Pure; any thread.
 */
namespace ClickKind {

[[nodiscard]] RowClick::Kind classify(bool control, bool shift, int tapCount) noexcept;

} // namespace ClickKind

/**
 * Where a list of songs shows disc dividers: above the first row and wherever the disc number
 * changes, only in lists holding more than one disc; a song without a disc number counts as
 * disc 1. Pure; any thread.
 */
namespace DiscRules {

[[nodiscard]] bool spansSeveralDiscs(std::span<const Track> tracks) noexcept;
/** The divider above row `index` (a valid index of `tracks`), or none. */
[[nodiscard]] std::optional<int64_t> discNumber(size_t index,
                                                std::span<const Track> tracks) noexcept;
/** "DISC 2". */
[[nodiscard]] std::string dividerText(int64_t number);

} // namespace DiscRules

/** The texts of a track row. Pure; any thread. */
namespace TrackRowText {

/** The track number in decimal, or "-" without one. */
[[nodiscard]] std::string number(const Track& track);
/** Whether a second line shows: it holds something besides white space and line breaks. */
[[nodiscard]] bool showsSecondary(std::string_view secondary) noexcept;

} // namespace TrackRowText

/**
 * A text drawn in the digital face or as a detail page's second line: upper case (root
 * locale) with its diacritics folded away, so "Café" shows as "CAFE". Pure; any thread.
 */
[[nodiscard]] std::string upperCaseWithoutAccents(std::string_view text);

} // namespace vorrata
