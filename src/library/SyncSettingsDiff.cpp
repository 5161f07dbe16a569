/*
 * Compares two sets of sync picks and lists the changes that lead from the first to the second.
 * The target sets have no stable order, so the differences are gathered first and then sorted by
 * Target's own ordering, which gives equal inputs the same list each time. Set lookups through
 * TargetHash find those differences.
 */
#include "library/SyncSettingsDiff.h"

#include <algorithm>
#include <utility>

namespace vorrata::SyncSettingsDiff {

bool Target::operator<(const Target& other) const noexcept {
    auto kindText = targetKindText(kind);
    auto otherKindText = targetKindText(other.kind);
    if (kindText != otherKindText) {
        return kindText < otherKindText;
    }
    // char_traits<char> compares bytes as unsigned, so UTF-8 sorts by code point.
    return id < other.id;
}

size_t TargetHash::operator()(const Target& target) const noexcept {
    size_t seed = std::hash<std::string_view>{}(targetKindText(target.kind));
    // The shifted seed makes the result depend on which hash went in first, so kind and id do not
    // simply cancel out.
    seed ^= std::hash<std::string>{}(target.id) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::vector<LibraryEdit::Change> edits(std::string_view deviceId, const Picks& old,
                                       const Picks& now) {
    std::vector<LibraryEdit::Change> changes;
    if (old.wholeLibrary != now.wholeLibrary) {
        changes.push_back({LibraryEdit::SetWholeLibrary{std::string(deviceId), now.wholeLibrary}});
    }
    // Points at the elements of `old` and `now`, which outlive this vector; ids are copied only
    // when the changes are built.
    std::vector<std::pair<const Target*, bool>> switched;
    for (const auto& target : old.targets) {
        if (!now.targets.contains(target)) {
            switched.emplace_back(&target, false);
        }
    }
    for (const auto& target : now.targets) {
        if (!old.targets.contains(target)) {
            switched.emplace_back(&target, true);
        }
    }
    // No target is both removed and added, so this order is total whatever the sets' order.
    std::sort(switched.begin(), switched.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    // Going from song 7 to album 3 yields album 3 on, then song 7 off, since "ALBUM" sorts before
    // "SONG".
    for (const auto& [target, on] : switched) {
        changes.push_back(
            {LibraryEdit::SetSyncTarget{std::string(deviceId), target->kind, target->id, on}});
    }
    return changes;
}

} // namespace vorrata::SyncSettingsDiff
