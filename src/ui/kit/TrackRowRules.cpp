/*
 * Answers a track row's questions from its arguments alone: what kind of click it got, whether a
 * disc divider belongs above it and what its texts are.
 */
#include "ui/kit/TrackRowRules.h"

#include "base/UnicodeText.h"

namespace vorrata {

namespace ClickKind {

RowClick::Kind classify(bool control, bool shift, int tapCount) noexcept {
    // Control wins over shift, and both win over the tap count, so a control double-click is a
    // Command.
    if (control) {
        return RowClick::Kind::Command;
    }
    if (shift) {
        return RowClick::Kind::Shift;
    }
    return tapCount > 1 ? RowClick::Kind::Double : RowClick::Kind::Single;
}

} // namespace ClickKind

namespace DiscRules {

bool spansSeveralDiscs(std::span<const Track> tracks) noexcept {
    for (const Track& track : tracks) {
        // front() is read only inside the loop, so an empty span never reaches it.
        if (track.disc() != tracks.front().disc()) {
            return true;
        }
    }
    return false;
}

std::optional<int64_t> discNumber(size_t index, std::span<const Track> tracks) noexcept {
    if (index >= tracks.size() || !spansSeveralDiscs(tracks)) {
        return std::nullopt;
    }
    const int64_t disc = tracks[index].disc();
    // Only the previous track is compared. Discs 1, 1, 2 give dividers at indexes 0 and 2; discs
    // 1, 2, 1 give one at each index.
    if (index > 0 && tracks[index - 1].disc() == disc) {
        return std::nullopt;
    }
    return disc;
}

std::string dividerText(int64_t number) {
    return "DISC " + std::to_string(number);
}

} // namespace DiscRules

namespace TrackRowText {

std::string number(const Track& track) {
    return track.trackNumber ? std::to_string(*track.trackNumber) : "-";
}

bool showsSecondary(std::string_view secondary) noexcept {
    // A text of white space alone counts as blank.
    return !trimWhiteSpace(secondary).empty();
}

} // namespace TrackRowText

std::string upperCaseWithoutAccents(std::string_view text) {
    return foldDiacritics(toUpperCase(text));
}

} // namespace vorrata
