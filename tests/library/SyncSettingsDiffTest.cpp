/*
 * Turns the difference between two sets of sync picks into a list of edits for one device. A
 * changed whole-library flag gives the first edit; after it, each target found in just one of the
 * two sets gives an edit that switches it on or off. These are sorted by the kind's wire name and
 * then by id, with removals and additions mixed. The targets live in an unordered set, so this
 * sort is what makes the result the same however the set was filled.
 */
#include "library/SyncSettingsDiff.h"

#include "EditPrinters.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Edit = LibraryEdit;
using Kind = LibraryEdit::TargetKind;
using SyncSettingsDiff::Picks;
using SyncSettingsDiff::Target;

// The device d1 is the one passed to edits in both tests, so the expected changes carry it too.
Edit::Change target(Kind kind, std::string id, bool on) {
    return {Edit::SetSyncTarget{"d1", kind, std::move(id), on}};
}

Edit::Change whole(bool on) {
    return {Edit::SetWholeLibrary{"d1", on}};
}

TEST(SyncSettingsDiff, ChangesComeOutWholeLibraryFirstThenInTargetOrder) {
    struct Row {
        const char* name;
        Picks old;
        Picks now;
        std::vector<Edit::Change> expected;
    };
    // In the row with one removed and two added, album a is switched off first, then album c and
    // song b are switched on, because album sorts before song and a before c. Whether a target is
    // switched on or off plays no part in the order. The same id under two kinds counts as two
    // targets.
    const Row rows[] = {
        {"equal picks", {true, {{Kind::Song, "s"}}}, {true, {{Kind::Song, "s"}}}, {}},
        {"whole library switched on", {false, {}}, {true, {}}, {whole(true)}},
        {"one removed, two added",
         {false, {{Kind::Album, "a"}}},
         {false, {{Kind::Song, "b"}, {Kind::Album, "c"}}},
         {target(Kind::Album, "a", false), target(Kind::Album, "c", true),
          target(Kind::Song, "b", true)}},
        {"whole library off, then a playlist",
         {true, {}},
         {false, {{Kind::Playlist, "p"}}},
         {whole(false), target(Kind::Playlist, "p", true)}},
        {"same id under another kind",
         {false, {{Kind::Artist, "x"}}},
         {false, {{Kind::Song, "x"}}},
         {target(Kind::Artist, "x", false), target(Kind::Song, "x", true)}},
        {"ids by code point",
         {false, {}},
         {false, {{Kind::Song, "a"}, {Kind::Song, "B"}}},
         {target(Kind::Song, "B", true), target(Kind::Song, "a", true)}},
        {"kinds by wire name, not declaration order",
         {false, {}},
         {false,
          {{Kind::Song, "1"}, {Kind::Playlist, "1"}, {Kind::Artist, "1"}, {Kind::Album, "1"}}},
         {target(Kind::Album, "1", true), target(Kind::Artist, "1", true),
          target(Kind::Playlist, "1", true), target(Kind::Song, "1", true)}},
        {"non-ASCII after ASCII",
         {false, {{Kind::Song, "\xC3\xA9"}}},
         {false, {{Kind::Song, "z"}}},
         {target(Kind::Song, "z", true), target(Kind::Song, "\xC3\xA9", false)}},
        // Targets are diffed whatever the whole-library flag says.
        {"target chosen while the whole library is on",
         {true, {}},
         {true, {{Kind::Album, "a"}}},
         {target(Kind::Album, "a", true)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SyncSettingsDiff::edits("d1", row.old, row.now), row.expected);
    }
}

TEST(SyncSettingsDiff, OrderDoesNotDependOnHowTheSetsWereFilled) {
    Picks forward{false, {}};
    Picks backward{false, {}};
    std::vector<Target> targets;
    for (int i = 0; i < 200; ++i) {
        // The ids 0 to 199 make the 200 targets distinct, and i % 4 spreads them over four kind
        // values.
        targets.push_back({static_cast<Kind>(i % 4), std::to_string(i)});
    }
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        forward.targets.insert(*it);
    }
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        backward.targets.insert(*it);
    }
    // Changing the bucket count can change the iteration order without changing the content, so
    // the two sets are equal but are likely to be walked differently.
    backward.targets.rehash(1024);
    EXPECT_EQ(forward, backward);
    auto changes = SyncSettingsDiff::edits("d1", Picks{}, forward);
    EXPECT_EQ(changes, SyncSettingsDiff::edits("d1", Picks{}, backward));
    // One edit for each target, which leaves no room for a whole-library edit: the loop below
    // relies on that.
    ASSERT_EQ(changes.size(), targets.size());
    for (size_t i = 1; i < changes.size(); ++i) {
        const auto* a = changes[i - 1].as<Edit::SetSyncTarget>();
        const auto* b = changes[i].as<Edit::SetSyncTarget>();
        ASSERT_TRUE(a && b);
        // A strict comparison rules out repeats as well as wrong order. Ids compare as text, so 10
        // comes before 2 within a kind.
        EXPECT_TRUE((Target{a->kind, a->targetId} < Target{b->kind, b->targetId}));
    }
}

} // namespace
} // namespace vorrata
