/*
 * Checks the rules that settle whether an incoming library edit is applied, dropped, superseded or
 * treated as a duplicate. Most tests are tables: a row pairs an edit with a context of known
 * facts, and the expected decision is compared with what decide returns. Later tests use two
 * further entry points: decideWithRestamp, which can move a losing desktop edit to a later time,
 * and ArrivalOrder, which judges a batch edit by edit and has to be told which ones were applied.
 * For those batches runBatch plays the log, so the stamp left by one edit becomes part of the
 * context of the next.
 */
#include "library/LibraryEditMerge.h"

#include "EditPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace vorrata {
namespace {

using Edit = LibraryEdit;
using Kind = LibraryEdit::TargetKind;
using LibraryEditMerge::Context;
using LibraryEditMerge::Decision;
using LibraryEditMerge::Stamp;

// One more than this would overflow a signed 64-bit time. Rows that record it as the latest time
// show that an edit then loses and keeps its time, because no later one is left to give it.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The default time and id suit rows that test only conditions: their contexts hold no recorded
// stamp, so neither value affects the decision. Rows about ordering pass both explicitly.
Edit by(std::string deviceId, Edit::Change change, int64_t at = 1000, std::string id = "m") {
    return Edit{std::move(id), std::move(deviceId), at, std::move(change), std::nullopt};
}

// The rules treat the device id "mac" as the desktop, while ids such as "d1" are held to the phone
// rules. Changing this string would alter the outcome of the rows that rely on desktop rights.
Edit mac(Edit::Change change, int64_t at = 1000, std::string id = "m") {
    return by("mac", std::move(change), at, std::move(id));
}

struct Row {
    const char* name;
    Edit edit;
    // An empty context is the favourable case: the song, playlist, target and device exist, the
    // device may choose, and nothing is recorded yet. A row therefore names just the facts it
    // changes, and must name them in the order Context declares them, as designated initializers
    // require.
    Context context;
    Decision expected;
};

void check(const Row& row) {
    // The rows share one expectation line, so the trace is what tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LibraryEditMerge::decide(row.edit, row.context), row.expected);
}

TEST(LibraryEditMerge, PlaylistAndFavouriteKindsFollowTheirConditions) {
    // Each Dropped row differs from an applied one by one fact or id, so a failure points at a
    // single condition. The exception is creating a deleted id, which also sets playlistExists to
    // false; otherwise the row would be dropped merely because the id exists. Creation is the one
    // kind here that needs the playlist to be absent.
    const Row rows[] = {
        {"favorite", mac({Edit::Favorite{"s", true}}), {}, Decision::Apply},
        {"favorite of a missing song",
         mac({Edit::Favorite{"s", false}}),
         {.songExists = false},
         Decision::Dropped},

        {"addToPlaylist", mac({Edit::AddToPlaylist{"p", "s"}}), {}, Decision::Apply},
        {"addToPlaylist to an automatic list",
         mac({Edit::AddToPlaylist{"auto_recently_added", "s"}}),
         {},
         Decision::Dropped},
        {"addToPlaylist to a deleted list",
         mac({Edit::AddToPlaylist{"p", "s"}}),
         {.playlistDeletedForever = true},
         Decision::Dropped},
        {"addToPlaylist of a missing song",
         mac({Edit::AddToPlaylist{"p", "s"}}),
         {.songExists = false},
         Decision::Dropped},
        {"addToPlaylist to a missing list",
         mac({Edit::AddToPlaylist{"p", "s"}}),
         {.playlistExists = false},
         Decision::Dropped},
        // The prefix test keeps letter case, so this is an ordinary playlist.
        {"addToPlaylist to Auto_", mac({Edit::AddToPlaylist{"Auto_x", "s"}}), {}, Decision::Apply},

        {"createPlaylist",
         mac({Edit::CreatePlaylist{"p", "n"}}),
         {.playlistExists = false},
         Decision::Apply},
        {"createPlaylist of an existing id",
         mac({Edit::CreatePlaylist{"p", "n"}}),
         {},
         Decision::Dropped},
        {"createPlaylist of a deleted id",
         mac({Edit::CreatePlaylist{"p", "n"}}),
         {.playlistExists = false, .playlistDeletedForever = true},
         Decision::Dropped},
        {"createPlaylist of an automatic id",
         mac({Edit::CreatePlaylist{"auto_new", "n"}}),
         {.playlistExists = false},
         Decision::Dropped},
    };
    for (const auto& row : rows) {
        check(row);
    }

    // Six kinds share one rule: an ordinary playlist that exists and was not deleted for good.
    const Edit::Change sameRule[] = {
        {Edit::RemoveFromPlaylist{"p", "s"}}, {Edit::ArchivePlaylist{"p"}},
        {Edit::RestorePlaylist{"p"}},         {Edit::DeletePlaylistForever{"p"}},
        {Edit::RenamePlaylist{"p", "n"}},     {Edit::ReorderPlaylist{"p", {"s"}}},
    };
    for (const auto& change : sameRule) {
        SCOPED_TRACE(change.name());
        // A copy is changed so that the original, with its ordinary playlist id, stays available
        // for the expectations that should apply.
        auto onAuto = change;
        std::visit(
            [](auto& c) {
                // The visitor is compiled for every alternative of the variant, including those
                // without a playlistId, so the access has to be guarded. A kind in the list above
                // that lacked the field would keep its ordinary id, and the Dropped expectation
                // for onAuto would then fail.
                if constexpr (requires { c.playlistId; }) {
                    c.playlistId = "auto_favorites";
                }
            },
            onAuto.value);
        EXPECT_EQ(LibraryEditMerge::decide(mac(change), {}), Decision::Apply);
        // The same change from a phone is applied too: these playlist kinds do not depend on which
        // device made them, unlike the sync kinds and the replacement of automatic lists.
        EXPECT_EQ(LibraryEditMerge::decide(by("phone", change), {}), Decision::Apply);
        EXPECT_EQ(LibraryEditMerge::decide(mac(onAuto), {}), Decision::Dropped);
        EXPECT_EQ(LibraryEditMerge::decide(mac(change), {.playlistDeletedForever = true}),
                  Decision::Dropped);
        EXPECT_EQ(LibraryEditMerge::decide(mac(change), {.playlistExists = false}),
                  Decision::Dropped);
    }
}

TEST(LibraryEditMerge, SyncKindsFollowTheDeviceRule) {
    // The desktop needs the target phone to be registered, but not that phone's permission to
    // choose. A phone needs to be registered, to be allowed to choose, and to name itself exactly:
    // "d1" may not edit "d2" or "D1". A missing target blocks switching on but not switching off,
    // so a stale selection can still be cleared. The conversion number is checked even when the
    // flag is false, which is why 0 is dropped there.
    const Row rows[] = {
        {"phone adds to its own selection",
         by("d1", {Edit::AddSyncTarget{Kind::Song, "s"}}),
         {},
         Decision::Apply},
        {"phone that may not choose adds",
         by("d1", {Edit::AddSyncTarget{Kind::Song, "s"}}),
         {.deviceMayChoose = false},
         Decision::Dropped},
        {"phone adds a missing target",
         by("d1", {Edit::AddSyncTarget{Kind::Album, "a"}}),
         {.targetExists = false},
         Decision::Dropped},
        {"unregistered phone adds",
         by("d1", {Edit::AddSyncTarget{Kind::Song, "s"}}),
         {.deviceKnown = false},
         Decision::Dropped},

        {"desktop sets a registered phone's target, choose or not",
         mac({Edit::SetSyncTarget{"d1", Kind::Playlist, "p", true}}),
         {.deviceMayChoose = false},
         Decision::Apply},
        {"desktop sets an unregistered phone's target",
         mac({Edit::SetSyncTarget{"d1", Kind::Playlist, "p", true}}),
         {.deviceKnown = false},
         Decision::Dropped},
        {"phone sets another phone's target",
         by("d1", {Edit::SetSyncTarget{"d2", Kind::Playlist, "p", true}}),
         {},
         Decision::Dropped},
        {"device ids compare exactly",
         by("d1", {Edit::SetSyncTarget{"D1", Kind::Playlist, "p", true}}),
         {},
         Decision::Dropped},
        {"phone sets its own target",
         by("d1", {Edit::SetSyncTarget{"d1", Kind::Song, "s", true}}),
         {},
         Decision::Apply},
        {"switching off a missing target",
         mac({Edit::SetSyncTarget{"d1", Kind::Song, "s", false}}),
         {.targetExists = false},
         Decision::Apply},
        {"switching on a missing target",
         mac({Edit::SetSyncTarget{"d1", Kind::Song, "s", true}}),
         {.targetExists = false},
         Decision::Dropped},

        {"desktop sets whole library",
         mac({Edit::SetWholeLibrary{"d1", true}}),
         {.deviceMayChoose = false},
         Decision::Apply},
        {"phone that may not choose sets whole library",
         by("d1", {Edit::SetWholeLibrary{"d1", true}}),
         {.deviceMayChoose = false},
         Decision::Dropped},
        {"phone sets whole library of another",
         by("d1", {Edit::SetWholeLibrary{"d2", false}}),
         {},
         Decision::Dropped},

        {"conversion at 128", mac({Edit::SetConversion{"d1", true, 128}}), {}, Decision::Apply},
        {"conversion at 320 by the phone itself",
         by("d1", {Edit::SetConversion{"d1", false, 320}}),
         {},
         Decision::Apply},
        {"conversion at 160", mac({Edit::SetConversion{"d1", true, 160}}), {}, Decision::Dropped},
        {"conversion at 0", mac({Edit::SetConversion{"d1", false, 0}}), {}, Decision::Dropped},
        {"conversion for an unregistered phone",
         mac({Edit::SetConversion{"d1", true, 256}}),
         {.deviceKnown = false},
         Decision::Dropped},
    };
    for (const auto& row : rows) {
        check(row);
    }
}

TEST(LibraryEditMerge, AutomaticListsAreReplacedOnlyByTheDesktop) {
    // One change shared by several rows, so the desktop and phone rows differ in nothing but the
    // device that sends it.
    const Edit::ReplaceAutoPlaylist recent{"auto_recently_added", {"s"}, {}, {}};
    // Replacement turns the usual playlist rule round: an automatic id is required and an ordinary
    // one is refused, with "auto_favorites" as an exception that is refused even from the desktop.
    // The Unknown row carries the text "favorite" to show that a familiar name does not make an
    // unknown kind acceptable.
    const Row rows[] = {
        {"desktop replaces Recently Added", mac({recent}), {}, Decision::Apply},
        {"a phone replaces it", by("d1", {recent}), {}, Decision::Dropped},
        {"Favorites is never replaced",
         mac({Edit::ReplaceAutoPlaylist{"auto_favorites", {}, {}, {}}}),
         {},
         Decision::Dropped},
        {"an ordinary playlist",
         mac({Edit::ReplaceAutoPlaylist{"recent", {}, {}, {}}}),
         {},
         Decision::Dropped},
        {"a missing list", mac({recent}), {.playlistExists = false}, Decision::Dropped},
        {"a list deleted for good",
         mac({recent}),
         {.playlistDeletedForever = true},
         Decision::Dropped},
        {"unknown kind", mac({Edit::Unknown{"favorite"}}), {}, Decision::Dropped},
    };
    for (const auto& row : rows) {
        check(row);
    }
}

TEST(LibraryEditMerge, DuplicateComesFirstThenConditionsThenStampOrder) {
    const Edit::Change fav{Edit::Favorite{"s", true}};
    // The order of the checks shows in rows where two would disagree. The edit at 5000 beats the
    // stamp at 1, yet is Dropped because its song is missing. Stamps compare by time and then by
    // id, and the edit has to be strictly greater: an equal stamp is Superseded. A negative time
    // such as -5 still applies when no stamp is recorded. These rows use plain decide, so even a
    // desktop edit that loses is not given a new time.
    const Row rows[] = {
        {"recorded id, even with other content",
         mac(fav),
         {.alreadyApplied = true},
         Decision::Duplicate},
        {"recorded id of an unknown kind",
         mac({Edit::Unknown{"x"}}),
         {.alreadyApplied = true},
         Decision::Duplicate},
        {"recorded id that would fail its conditions",
         mac(fav),
         {.alreadyApplied = true, .latest = Stamp{kMax, "z"}, .songExists = false},
         Decision::Duplicate},
        {"conditions fail before the stamp is looked at",
         mac(fav, 5000),
         {.latest = Stamp{1, "a"}, .songExists = false},
         Decision::Dropped},

        {"no recorded edit of the key", mac(fav, -5), {}, Decision::Apply},
        {"later at", mac(fav, 1001), {.latest = Stamp{1000, "z"}}, Decision::Apply},
        {"earlier at", mac(fav, 999, "z"), {.latest = Stamp{1000, "a"}}, Decision::Superseded},
        {"equal at, greater id",
         mac(fav, 1000, "b"),
         {.latest = Stamp{1000, "a"}},
         Decision::Apply},
        {"equal at, smaller id",
         mac(fav, 1000, "a"),
         {.latest = Stamp{1000, "b"}},
         Decision::Superseded},
        {"equal stamp", mac(fav, 1000, "a"), {.latest = Stamp{1000, "a"}}, Decision::Superseded},
        // Byte order of UTF-8: upper case before lower case, and non-ASCII after both.
        {"upper case sorts first",
         mac(fav, 1000, "a"),
         {.latest = Stamp{1000, "B"}},
         Decision::Apply},
        {"non-ASCII sorts last",
         mac(fav, 1000, "\xC3\xA9"),
         {.latest = Stamp{1000, "z"}},
         Decision::Apply},
        {"largest at", mac(fav, kMax, "a"), {.latest = Stamp{kMax - 1, "z"}}, Decision::Apply},
    };
    for (const auto& row : rows) {
        check(row);
    }
}

TEST(LibraryEditMerge, EqualTimesResolveTheSameWhateverTheArrivalOrder) {
    const Edit first = by("d1", {Edit::RenamePlaylist{"p", "One"}}, 7000, "id-b");
    const Edit second = by("d2", {Edit::RenamePlaylist{"p", "Two"}}, 7000, "id-a");
    // Stamps compete only within one key, so the two decisions below would mean nothing if these
    // renames had different keys. The assertion ends the test in that case.
    ASSERT_EQ(first.key(), second.key());
    // "id-b" wins: when it is recorded the other loses; when the other is recorded it wins.
    EXPECT_EQ(LibraryEditMerge::decide(second, {.latest = Stamp{first.at, first.id}}),
              Decision::Superseded);
    EXPECT_EQ(LibraryEditMerge::decide(first, {.latest = Stamp{second.at, second.id}}),
              Decision::Apply);
}

TEST(LibraryEditMerge, DesktopEditLosingOnItsClockIsRestampedOnce) {
    const Edit::Change fav{Edit::Favorite{"s", true}};
    struct RestampRow {
        const char* name;
        Edit edit;
        Context context;
        Decision expected;
        // The time the returned edit should carry, which equals the row's own time unless the edit
        // was re-stamped.
        int64_t expectedAt;
    };
    // A desktop edit that loses on its stamp takes the recorded time plus one: 1000 against 5000
    // becomes 5001. Losing a tie on the id has the same effect, so 5000 with "a" against 5000 with
    // "b" also becomes 5001. The last recorded time that leaves room is kMax - 1. Edits that are
    // dropped or duplicates keep their time, as does a desktop edit that wins without help.
    const RestampRow rows[] = {
        {"desktop behind the recorded edit",
         mac(fav, 1000),
         {.latest = Stamp{5000, "z"}},
         Decision::Apply,
         5001},
        {"desktop at the same time with a smaller id",
         mac(fav, 5000, "a"),
         {.latest = Stamp{5000, "b"}},
         Decision::Apply,
         5001},
        {"re-stamp lands on the largest time",
         mac(fav, 0),
         {.latest = Stamp{kMax - 1, "z"}},
         Decision::Apply,
         kMax},
        {"no time after the largest one",
         mac(fav, 0),
         {.latest = Stamp{kMax, "z"}},
         Decision::Superseded,
         0},
        {"a phone's edit is not re-stamped",
         by("d1", fav, 1000),
         {.latest = Stamp{5000, "z"}},
         Decision::Superseded,
         1000},
        {"a newer desktop edit keeps its time",
         mac(fav, 6000),
         {.latest = Stamp{5000, "z"}},
         Decision::Apply,
         6000},
        {"a dropped desktop edit stays dropped",
         mac(fav, 1000),
         {.latest = Stamp{5000, "z"}, .songExists = false},
         Decision::Dropped,
         1000},
        {"a duplicate stays a duplicate",
         mac(fav, 1000),
         {.alreadyApplied = true, .latest = Stamp{5000, "z"}},
         Decision::Duplicate,
         1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto ruling = LibraryEditMerge::decideWithRestamp(row.edit, row.context);
        EXPECT_EQ(ruling.decision, row.expected);
        // Comparing whole edits, with just the time replaced, also proves that re-stamping leaves
        // the id, device and change as they were.
        auto expectedEdit = row.edit;
        expectedEdit.at = row.expectedAt;
        EXPECT_EQ(ruling.edit, expectedEdit);
    }
}

// A batch as a phone's upload or a relay page brings it, run through the arrival rules against
// a log that keeps the newest stamp of each key: what each key ends with, and each edit's
// decision with the time it was judged by.
struct BatchRun {
    std::map<std::string, Stamp> log;
    // One entry per edit in batch order, whatever the decision. The time is the one in the ruling,
    // which can differ from the time the device sent.
    std::vector<std::pair<Decision, int64_t>> rulings;
};

// The optional log stands for edits recorded before the batch. It is taken by value, so a case's
// own map is left alone while the run adds to its copy.
BatchRun runBatch(int64_t receivedAt, const std::vector<Edit>& batch,
                  std::map<std::string, Stamp> log = {}) {
    // One object serves the whole batch because it has to remember what each device has already
    // had applied. A fresh one per edit would lose the order in which a device made its edits.
    LibraryEditMerge::ArrivalOrder arrival(receivedAt);
    BatchRun run{std::move(log), {}};
    for (const Edit& edit : batch) {
        Context context;
        // The lookup is repeated for each edit, since an earlier edit of the same batch may have
        // just written this key.
        if (auto found = run.log.find(edit.key()); found != run.log.end()) {
            context.latest = found->second;
        }
        const auto ruling = arrival.decide(edit, context);
        run.rulings.emplace_back(ruling.decision, ruling.edit.at);
        if (ruling.decision == Decision::Apply) {
            // The judged time is stored, not the one sent. With a sent time an hour ahead, the log
            // would hold a stamp that later edits could not beat.
            run.log[edit.key()] = Stamp{ruling.edit.at, ruling.edit.id};
            // Reported only for applied edits, and after the decision. This lets the next edit of
            // the same device and key be placed after this one, even if its own clock reads
            // earlier.
            arrival.applied(ruling);
        }
    }
    return run;
}

// A device's later edit wins over its earlier one of the same key whatever its clock says,
// and a stamp far ahead never wins over what comes after it; other devices' edits, and those
// recorded before, keep the stamp rule.
TEST(LibraryEditMerge, ABatchKeepsTheOrderEachDeviceMadeItsEditsIn) {
    constexpr int64_t r = 1'800'000'000'000; // the arrival
    // Times are in milliseconds, so an hour is far enough ahead of the arrival to be pulled back
    // to it, while the 3'000 used below is kept.
    constexpr int64_t hour = 3'600'000;
    const Edit::Change on{Edit::Favorite{"s", true}};
    const Edit::Change off{Edit::Favorite{"s", false}};
    // Archiving and deleting forever share the key "state:p", so they compete with each other as
    // two favourites of one song do.
    const Edit::Change archive{Edit::ArchivePlaylist{"p"}};
    const Edit::Change forever{Edit::DeletePlaylistForever{"p"}};
    const auto apply = [](int64_t at) { return std::pair{Decision::Apply, at}; };
    struct Case {
        const char* what;
        std::vector<Edit> batch;
        // Stamps already in the log when the batch arrives. The arrival object has not been told
        // of them, so they test how it treats edits from outside the batch.
        std::map<std::string, Stamp> logged;
        // The edit each key ends with, and each edit's ruling.
        std::map<std::string, std::string> winners;
        std::vector<std::pair<Decision, int64_t>> rulings;
    };
    // The ids are chosen so the stamp rule's tie-break by id would pick the wrong edit.
    const Case cases[] = {
        {"an hour ahead: the unfavourite five seconds after the favourite",
         {by("d", on, r + hour, "z"), by("d", off, r + hour + 5'000, "a")},
         {},
         {{"fav:s", "a"}},
         {apply(r), apply(r + 1)}},
        {"three seconds past the allowance: the favourite keeps its time, the unfavourite follows",
         {by("d", on, r + 3'000, "z"), by("d", off, r + 8'000, "a")},
         {},
         {{"fav:s", "a"}},
         {apply(r + 3'000), apply(r + 3'001)}},
        {"archive and delete forever at one time",
         {by("d", archive, r - 60'000, "z"), by("d", forever, r - 60'000, "a")},
         {},
         {{"state:p", "a"}},
         {apply(r - 60'000), apply(r - 59'999)}},
        {"the clock went back an hour between two edits",
         {by("d", on, r, "z"), by("d", off, r - hour, "a")},
         {},
         {{"fav:s", "a"}},
         {apply(r), apply(r + 1)}},
        {"far ahead, after an edit recorded at its arrival",
         {by("d", off, r + hour, "a")},
         {{"fav:s", Stamp{r, "z"}}},
         {{"fav:s", "a"}},
         {apply(r + 1)}},
        {"another device's edit of the batch keeps the stamp rule",
         {by("d1", on, r - 1'000, "z"), by("d2", off, r - 1'000, "a")},
         {},
         {{"fav:s", "z"}},
         {apply(r - 1'000), {Decision::Superseded, r - 1'000}}},
        {"an edit recorded before the batch, newer by its stamp, still wins",
         {by("d", off, r - 5'000, "a")},
         {{"fav:s", Stamp{r - 1'000, "z"}}},
         {{"fav:s", "z"}},
         {{Decision::Superseded, r - 5'000}}},
        {"no time after the largest one",
         {by("d", off, r + hour, "a")},
         {{"fav:s", Stamp{kMax, "z"}}},
         {{"fav:s", "z"}},
         {{Decision::Superseded, r}}},
    };
    // In the second case the favourite at r + 3'000 is kept. The unfavourite at r + 8'000 is
    // pulled back to r, would then lose to its own device's earlier edit, and so is judged at r +
    // 3'001. An edit pulled back from far ahead also passes a stamp recorded before the batch: r
    // against a recorded r becomes r + 1. One sent at r - 5'000 was not pulled back, so it loses
    // to a recorded r - 1'000 and keeps its time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchRun run = runBatch(r, c.batch, c.logged);
        std::map<std::string, std::string> winners;
        // Only the ids are compared here, as the times are covered by the rulings. Comparing whole
        // maps also catches a key that should not have been written.
        for (const auto& [key, stamp] : run.log) {
            winners[key] = stamp.id;
        }
        EXPECT_EQ(winners, c.winners);
        EXPECT_EQ(run.rulings, c.rulings);
    }

    // A dropped edit stays dropped, a duplicate a duplicate, however far ahead.
    LibraryEditMerge::ArrivalOrder arrival(r);
    // The default id and an empty arrival history are enough, because these two outcomes are
    // settled before any time matters.
    EXPECT_EQ(arrival.decide(by("d", on, r + hour), {.songExists = false}).decision,
              Decision::Dropped);
    EXPECT_EQ(arrival.decide(by("d", on, r + hour), {.alreadyApplied = true}).decision,
              Decision::Duplicate);
}

} // namespace
} // namespace vorrata
