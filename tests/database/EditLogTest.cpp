/*
 * Checks how edits from phones and from this computer are merged into the library. Edits go in
 * through DesktopLibraryWriter as a batch (applyEdits), singly with an optional relay number
 * (applyEdit) or as a numbered page (applyRelayPage). An applied edit changes its tables and
 * leaves a row in library_edits, and later edits with the same key are judged against that row's
 * time. The tests then read the tables back with SQL, since the decision alone does not show what
 * was written. Others open an earlier file to check the upkeep, or break a table to check what a
 * failure leaves behind.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Log.h"
#include "database/LibrarySchema.h"
#include "library/LibraryEditJson.h"
#include "library/RelayEdit.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Decision = LibraryEditMerge::Decision;
using test::integerAt;
using test::integers;
using test::makeEdit;
using test::texts;

// Far larger than the edits' own times in these tests, so a mix-up between the time of an edit and
// the time it was applied shows at once.
constexpr int64_t kAppliedAt = 1'800'000'000'000;

// A library with two songs, an ordinary playlist p1 holding s1, and one phone registered.
struct EditLogFixture {
    DesktopLibraryWriter writer{test::newLibraryPath()};

    EditLogFixture() {
        writer.write([](WriteTransaction& tx) {
            test::insertSong(tx, {.id = "s1"});
            test::insertSong(tx, {.id = "s2"});
            test::insertSong(tx, {.id = "s3"});
            test::insertPlaylist(tx, "p1", "Road");
            test::appendToPlaylist(tx, "p1", {"s1"});
            // Plain SQL gives the phone no sync rows. ChangesReachTheirTables relies on that when
            // it needs a device without a selection.
            tx.exec("INSERT INTO devices (id, name, registeredAt) VALUES ('phone', 'Phone', 1)");
        });
    }

    // Sorted by id and not by arrival, so expected lists are alphabetical: "late-mac" stands
    // before "stored" although it was applied after it.
    std::vector<std::string> loggedIds() {
        return texts(writer, "SELECT id FROM library_edits ORDER BY id");
    }
};

TEST(EditLog, MixedBatchGetsOneDecisionPerEdit) {
    EditLogFixture f;
    // Puts e0 in the log ahead of the batch, so that the batch can hold both a repeat of it and an
    // older edit with its key.
    ASSERT_EQ(f.writer.applyEdits({makeEdit("e0", "phone", 200, LibraryEdit::Favorite{"s1", true})},
                                  kAppliedAt),
              (std::map<std::string, Decision>{{"e0", Decision::Apply}}));

    // e2 is from 150 and loses to the logged e0 from 200 on the same song. e1 is older still, at
    // 100, but concerns s2, so nothing competes with it. e3 names a song that does not exist, e4
    // is of an unknown kind, and e7 would create p1, which is already there.
    const std::vector<LibraryEdit> batch{
        makeEdit("e1", "phone", 100, LibraryEdit::Favorite{"s2", true}),
        makeEdit("e0", "phone", 200, LibraryEdit::Favorite{"s1", true}),
        makeEdit("e2", "phone", 150, LibraryEdit::Favorite{"s1", false}),
        makeEdit("e3", "phone", 300, LibraryEdit::Favorite{"gone", true}),
        makeEdit("e4", "phone", 300, LibraryEdit::Unknown{"paint"}),
        makeEdit("e5", "phone", 300, LibraryEdit::AddToPlaylist{"p1", "s2"}),
        makeEdit("e6", "phone", 300, LibraryEdit::CreatePlaylist{"p2", "New"}),
        makeEdit("e7", "phone", 300, LibraryEdit::CreatePlaylist{"p1", "Again"}),
    };
    EXPECT_EQ(f.writer.applyEdits(batch, kAppliedAt),
              (std::map<std::string, Decision>{{"e0", Decision::Duplicate},
                                               {"e1", Decision::Apply},
                                               {"e2", Decision::Superseded},
                                               {"e3", Decision::Dropped},
                                               {"e4", Decision::Dropped},
                                               {"e5", Decision::Apply},
                                               {"e6", Decision::Apply},
                                               {"e7", Decision::Dropped}}));

    // Duplicate, superseded and dropped edits leave no row of their own, so the log holds just the
    // four that were applied.
    EXPECT_EQ(f.loggedIds(), (std::vector<std::string>{"e0", "e1", "e5", "e6"}));
    // The favourite time is the edit's own time. s1 keeps 200 because e2, which would have cleared
    // it, lost.
    EXPECT_EQ(integers(f.writer, "SELECT favoritedAt FROM songs WHERE isFavorite = 1 ORDER BY id"),
              (std::vector<std::optional<int64_t>>{200, 100}));
    EXPECT_EQ(texts(f.writer, "SELECT songId FROM playlist_songs WHERE playlistId = 'p1' "
                              "ORDER BY position"),
              (std::vector<std::string>{"s1", "s2"}));
    // Had e7 been let through, the existing playlist would now be called "Again".
    EXPECT_EQ(texts(f.writer, "SELECT name FROM playlists WHERE id = 'p1'"),
              (std::vector<std::string>{"Road"}));
    // Every logged row keeps the edit's own JSON, its conflict key and the batch's time.
    EXPECT_EQ(libraryEditFromJsonText(
                  texts(f.writer, "SELECT body FROM library_edits WHERE id = 'e5'").at(0)),
              batch[5]);
    EXPECT_EQ(texts(f.writer, "SELECT key FROM library_edits WHERE id = 'e1'"),
              (std::vector<std::string>{"fav:s2"}));
    // The four are e0, e1, e5 and e6. A null relaySeq means that the relay has not given the edit
    // a number yet.
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM library_edits WHERE appliedAt = " +
                                      std::to_string(kAppliedAt) + " AND relaySeq IS NULL"),
              4);
}

// An edit made on this computer wins over a stored edit of its key even when its clock is
// behind; a phone's edit that loses stays lost.
TEST(EditLog, LocalEditBehindTheLogIsRestampedAndPhoneEditIsNot) {
    EditLogFixture f;
    // The rename at 1000 is the mark that the later edits of p1's name are measured against.
    f.writer.applyEdits({makeEdit("stored", "phone", 1000, LibraryEdit::RenamePlaylist{"p1", "A"})},
                        kAppliedAt);

    // 400 is behind 1000 and the edit comes from a phone, so it loses: the name stays A and
    // nothing is logged.
    EXPECT_EQ(f.writer.applyEdits(
                  {makeEdit("late-phone", "phone", 400, LibraryEdit::RenamePlaylist{"p1", "B"})},
                  kAppliedAt),
              (std::map<std::string, Decision>{{"late-phone", Decision::Superseded}}));
    EXPECT_EQ(texts(f.writer, "SELECT name FROM playlists WHERE id = 'p1'"),
              (std::vector<std::string>{"A"}));
    EXPECT_EQ(f.loggedIds(), (std::vector<std::string>{"stored"}));

    // 500 is behind 1000 as well, but this edit was made on this computer. It is moved to one past
    // the stored time, 1000 + 1 = 1001, and so wins.
    EXPECT_EQ(
        f.writer.applyEdits(
            {makeEdit("late-mac", "mac", 500, LibraryEdit::RenamePlaylist{"p1", "C"})}, kAppliedAt),
        (std::map<std::string, Decision>{{"late-mac", Decision::Apply}}));
    EXPECT_EQ(texts(f.writer, "SELECT name FROM playlists WHERE id = 'p1'"),
              (std::vector<std::string>{"C"}));
    EXPECT_EQ(integerAt(f.writer, "SELECT at FROM library_edits WHERE id = 'late-mac'"), 1001);
    // The time is kept twice, in the at column and inside the JSON body. Both must carry 1001, or
    // the row would contradict itself.
    EXPECT_EQ(libraryEditFromJsonText(
                  texts(f.writer, "SELECT body FROM library_edits WHERE id = 'late-mac'").at(0))
                  .at,
              1001);

    // A relayed edit is never re-stamped: every other device judged it by its own time.
    EXPECT_EQ(f.writer.applyEdit(
                  makeEdit("relayed-mac", "mac", 600, LibraryEdit::RenamePlaylist{"p1", "D"}),
                  kAppliedAt, 9),
              Decision::Superseded);
    // The earlier winner "stored" keeps its row beside the newer one of the same key. The two
    // superseded edits have left no trace.
    EXPECT_EQ(f.loggedIds(), (std::vector<std::string>{"late-mac", "stored"}));
}

// The relay sends an edit back to the computer that made it. That echo is a duplicate as far as
// the library goes, but it brings the sequence number the pending row still lacks.
TEST(EditLog, EditBackFromTheRelayTakesItsSequenceNumberOnce) {
    EditLogFixture f;
    const auto edit = makeEdit("e1", "mac", 100, LibraryEdit::Favorite{"s1", true});
    const auto relayed = makeEdit("r1", "phone", 100, LibraryEdit::Favorite{"s2", true});
    // Ordered by id, so the first value belongs to e1 and the second to r1 in each expectation
    // below.
    const std::string relaySeqs = "SELECT relaySeq FROM library_edits ORDER BY id";

    EXPECT_EQ(f.writer.applyEdit(edit, kAppliedAt, std::nullopt), Decision::Apply);
    EXPECT_EQ(f.writer.applyEdit(relayed, kAppliedAt, 7), Decision::Apply);
    EXPECT_EQ(integers(f.writer, relaySeqs),
              (std::vector<std::optional<int64_t>>{std::nullopt, 7}));

    // The rows run in order against one library. The second fills in 42, and the two after it must
    // leave both 42 and 7 as they are.
    const struct {
        const char* what;
        LibraryEdit edit;
        std::optional<int64_t> relaySeq;
        std::vector<std::optional<int64_t>> expected;
    } rows[] = {
        {"a duplicate without a number writes nothing", edit, std::nullopt, {std::nullopt, 7}},
        {"the echo gives the pending row its number", edit, 42, {42, 7}},
        {"a second echo keeps the first number", edit, 43, {42, 7}},
        {"a relayed row keeps its number", relayed, 8, {42, 7}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The decision is Duplicate even when the number gets filled in, so the stored numbers
        // have to be read to tell the cases apart.
        EXPECT_EQ(f.writer.applyEdit(row.edit, kAppliedAt, row.relaySeq), Decision::Duplicate);
        EXPECT_EQ(integers(f.writer, relaySeqs), row.expected);
    }
}

TEST(EditLog, BatchStopsAtTheFirstFailureAndKeepsNothingOfIt) {
    EditLogFixture f;
    // The favourite change of e3 runs before its log row is written, so a failing insert of
    // the row shows whether the change was rolled back with it.
    test::execute(f.writer, "CREATE TABLE IF NOT EXISTS library_edits (id TEXT PRIMARY KEY, "
                            "deviceId TEXT NOT NULL, at INTEGER NOT NULL, key TEXT NOT NULL, "
                            "body TEXT NOT NULL, appliedAt INTEGER NOT NULL, relaySeq INTEGER);"
                            "CREATE TRIGGER refuse_e3 BEFORE INSERT ON library_edits "
                            "WHEN NEW.id = 'e3' BEGIN SELECT RAISE(ABORT, 'disk on fire'); END;");
    // e4 and e5 have nothing wrong with them. They stand behind e3 to show that the batch stops
    // there and does not skip the bad edit.
    const std::vector<LibraryEdit> batch{
        makeEdit("e1", "mac", 100, LibraryEdit::Favorite{"s1", true}),
        makeEdit("e2", "mac", 100, LibraryEdit::RenamePlaylist{"p1", "Renamed"}),
        makeEdit("e3", "mac", 100, LibraryEdit::Favorite{"s3", true}),
        makeEdit("e4", "mac", 100, LibraryEdit::Favorite{"s2", true}),
        makeEdit("e5", "mac", 200, LibraryEdit::RenamePlaylist{"p1", "Later"}),
    };

    // Has to exist before the batch runs, as it collects the lines logged from here on.
    LogCapture capture;
    // e3, e4 and e5 are absent from the answer rather than given a decision, which is how a caller
    // can tell that they remain to be tried. e1 and e2 stand, so the rollback goes back to the
    // start of e3 and not of the batch.
    EXPECT_EQ(f.writer.applyEdits(batch, kAppliedAt),
              (std::map<std::string, Decision>{{"e1", Decision::Apply}, {"e2", Decision::Apply}}));

    EXPECT_EQ(f.loggedIds(), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(texts(f.writer, "SELECT id FROM songs WHERE isFavorite = 1"),
              (std::vector<std::string>{"s1"}));
    // The favourite change for s3 had already run when its log row was refused; an empty time
    // shows that it was undone too.
    EXPECT_EQ(integerAt(f.writer, "SELECT favoritedAt FROM songs WHERE id = 's3'"), std::nullopt);
    // "Later" would mean that e5 had been applied past the failure.
    EXPECT_EQ(texts(f.writer, "SELECT name FROM playlists WHERE id = 'p1'"),
              (std::vector<std::string>{"Renamed"}));
    // One line covers the failure and the edits left behind it. This is an ASSERT because the
    // checks below index the first line.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.lines()[0].starts_with(
        "[EditLogStore] applying edit e3 failed, leaving it and the rest for another "
        "try: "))
        << capture.lines()[0];
    EXPECT_NE(capture.lines()[0].find("disk on fire"), std::string::npos);
}

// A batch applies in one write and renumbers Favorites once; what it leaves must be what the
// same edits leave applied one at a time, also when the library starts out of step: an untimed
// favourite, a member that is no favourite and a favourite that is no member.
struct FavoritesBatchLibrary {
    DesktopLibraryWriter writer{test::newLibraryPath()};

    FavoritesBatchLibrary() {
        writer.write([](WriteTransaction& tx) {
            // Makes s0 to s7, of which the first three are favourites. s1 is the one left without
            // a time, since the updates below reach s0 and s2 alone.
            for (int i = 0; i < 8; ++i) {
                test::insertSong(tx, {.id = "s" + std::to_string(i),
                                      .isFavorite = (i == 0 || i == 1 || i == 2) ? 1 : 0});
            }
            tx.exec("UPDATE songs SET favoritedAt = 50 WHERE id = 's0';"
                    "UPDATE songs SET favoritedAt = 70 WHERE id = 's2';"
                    "INSERT INTO playlists (id, name, isAuto) VALUES ('auto_favorites', "
                    "'Favorites', 1);");
            // s5 is the member that is no favourite, while s1 and s2 are favourites missing from
            // the playlist.
            test::appendToPlaylist(tx, "auto_favorites", {"s5", "s0"});
            test::insertPlaylist(tx, "p1", "Road");
            tx.exec("INSERT INTO devices (id, name, registeredAt) VALUES ('phone', 'Phone', 1)");
        });
    }

    // Every row the edits can reach, as text.
    std::vector<std::string> state() {
        std::vector<std::string> rows;
        // In SQL, joining text with NULL gives NULL, which would hide the rest of the row, so the
        // nullable columns go through IFNULL. Each query has a fixed order, so two libraries with
        // equal rows give equal lists.
        for (const char* sql :
             {"SELECT id || ' ' || isFavorite || ' ' || IFNULL(favoritedAt, '-') FROM songs "
              "ORDER BY id",
              "SELECT playlistId || ' ' || position || ' ' || songId FROM playlist_songs "
              "ORDER BY playlistId, position, songId",
              "SELECT id || ' ' || name FROM playlists ORDER BY id",
              "SELECT id || ' ' || key || ' ' || at || ' ' || appliedAt || ' ' || "
              "IFNULL(relaySeq, '-') FROM library_edits ORDER BY id"}) {
            auto part = texts(writer, sql);
            rows.insert(rows.end(), part.begin(), part.end());
        }
        return rows;
    }
};

std::vector<LibraryEdit> favoritesBatch() {
    using F = LibraryEdit::Favorite;
    // The times do not follow the list: b07 at 90 comes after b06 at 105, yet it applies because
    // it is the first edit of s7. s3 is switched on at 100 and off at 106, so it ends up as no
    // favourite. s0 is switched off by b03. b06 takes s2 out of the Favorites playlist, but s2 is
    // still a favourite at the end.
    return {
        makeEdit("b01", "phone", 100, F{"s3", true}), makeEdit("b02", "phone", 101, F{"s4", true}),
        makeEdit("b03", "phone", 102, F{"s0", false}),
        makeEdit("b04", "phone", 103, LibraryEdit::AddToPlaylist{"p1", "s3"}),
        makeEdit("b05", "phone", 104, F{"s5", true}),
        makeEdit("b06", "phone", 105, LibraryEdit::RemoveFromPlaylist{"auto_favorites", "s2"}),
        makeEdit("b07", "phone", 90, F{"s7", true}), makeEdit("b08", "phone", 106, F{"s3", false}),
        // Another device's older favourite, come late: it loses to b08 in a page as alone
        // (a device's own later edit would follow its earlier one within a page).
        makeEdit("b09", "tablet", 99, F{"s3", true}),
        makeEdit("b10", "phone", 107, LibraryEdit::RenamePlaylist{"p1", "Later"}),
        makeEdit("b11", "phone", 108, F{"s6", true}),
        makeEdit("b12", "phone", 108, F{"gone", true})};
}

TEST(EditLog, ABatchLeavesWhatItsEditsLeaveOneByOne) {
    const auto batch = favoritesBatch();

    // A fresh library for each way of applying, all starting from the same uneven state, so that a
    // difference at the end can come only from how the edits were applied.
    FavoritesBatchLibrary oneByOne;
    std::map<std::string, Decision> single;
    for (const auto& edit : batch) {
        single[edit.id] = oneByOne.writer.applyEdit(edit, kAppliedAt, std::nullopt);
    }
    FavoritesBatchLibrary together;
    // The decisions must match as well as the rows; equal tables alone could hide an edit that was
    // reported wrongly.
    EXPECT_EQ(together.writer.applyEdits(batch, kAppliedAt), single);
    EXPECT_EQ(together.state(), oneByOne.state());

    // The same through the relay: one page against a page per edit.
    std::vector<RelayEdit> page;
    for (const auto& edit : batch) {
        // The size is read before the entry is added, so the twelve edits are numbered 1 to 12.
        page.push_back(
            {.seq = static_cast<int64_t>(page.size()) + 1, .fromDeviceId = "phone", .edit = edit});
    }
    // The two relay libraries are compared with each other and not with the pair above, because
    // their log rows carry relay numbers and those of the pair do not.
    FavoritesBatchLibrary pageAtOnce;
    FavoritesBatchLibrary pagePerEdit;
    const auto whole = pageAtOnce.writer.applyRelayPage(page, "desk", kAppliedAt);
    std::vector<std::string> appliedOneByOne;
    for (const auto& entry : page) {
        const auto result = pagePerEdit.writer.applyRelayPage({entry}, "desk", kAppliedAt);
        // Stops here on a failure, since the ids gathered from the remaining pages would no longer
        // be a fair comparison.
        ASSERT_FALSE(result.writeFailed);
        appliedOneByOne.insert(appliedOneByOne.end(), result.appliedIds.begin(),
                               result.appliedIds.end());
    }
    EXPECT_FALSE(whole.writeFailed);
    // The cursor ends at 12, the number of the last entry. Edits that were not applied, such as
    // b09, therefore count as dealt with and do not hold it back.
    EXPECT_EQ(whole.cursor, static_cast<int64_t>(page.size()));
    EXPECT_EQ(whole.appliedIds, appliedOneByOne);
    EXPECT_EQ(pageAtOnce.state(), pagePerEdit.state());

    // The Favorites playlist holds exactly the favourites, newest first, numbered from 0.
    EXPECT_EQ(texts(together.writer, "SELECT songId FROM playlist_songs WHERE playlistId = "
                                     "'auto_favorites' ORDER BY position"),
              (std::vector<std::string>{"s6", "s5", "s4", "s7", "s2", "s1"}));
    // Six members with 5 as the highest position means numbering from 0 without gaps. By time they
    // are s6 (108), s5 (104), s4 (101), s7 (90) and s2 (70), with s1, which started without a
    // time, at the end.
    EXPECT_EQ(integerAt(together.writer, "SELECT MAX(position) FROM playlist_songs WHERE "
                                         "playlistId = 'auto_favorites'"),
              5);
}

TEST(EditLog, FailingUpkeepFailsTheFirstEditAndReturnsNothing) {
    EditLogFixture f;
    // Without this table the upkeep fails, and it runs ahead of the first edit's own changes.
    test::execute(f.writer, "DROP TABLE playlists");
    LogCapture capture;
    // The failure reaches the caller as an empty map, not as an exception, and neither edit is
    // given a decision.
    EXPECT_TRUE(f.writer
                    .applyEdits({makeEdit("e1", "mac", 1, LibraryEdit::Favorite{"s1", true}),
                                 makeEdit("e2", "mac", 1, LibraryEdit::Favorite{"s2", true})},
                                kAppliedAt)
                    .empty());
    // A single line for the two edits shows that e2 was not tried after e1 had failed.
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM songs WHERE isFavorite = 1"), 0);
}

// A file from before the relay, the archive and the favourite times: opening it adds what is
// missing, marks the old log rows as never to be relayed, and gives each favourite a
// time, from its favourite edit where the log has one.
TEST(EditLog, UpkeepBringsAnOldLibraryUpToDate) {
    // The favourite edit of a gives the upkeep a time to take over, 500. The rename is there as a
    // log row that has no bearing on favourites.
    const auto favoriteEdit = makeEdit("old1", "phone", 500, LibraryEdit::Favorite{"a", true});
    const auto renameEdit = makeEdit("old2", "phone", 600, LibraryEdit::RenamePlaylist{"p", "x"});
    // A file from before numbered layouts whose edit log came before the relay and favoritedAt.
    const std::string path = test::earlierLibrary(1, [&](WriteTransaction& tx) {
        // The table is built without a relaySeq column, which the upkeep then has to add to rows
        // that already exist.
        tx.exec("CREATE TABLE library_edits (id TEXT PRIMARY KEY, deviceId TEXT NOT NULL, "
                "at INTEGER NOT NULL, key TEXT NOT NULL, body TEXT NOT NULL, "
                "appliedAt INTEGER NOT NULL)");
        for (const auto* edit : {&favoriteEdit, &renameEdit}) {
            // The key and the body come from the edits themselves, so the rows look as if they had
            // been logged normally. The last column, appliedAt, is fixed at 1.
            tx.prepare("INSERT INTO library_edits VALUES (?, ?, ?, ?, ?, 1)")
                .bindAll(edit->id, edit->deviceId, edit->at, edit->key(), toJsonText(*edit))
                .run();
        }
        for (const char* id : {"a", "b", "c", "d"}) {
            test::insertSong(tx, {.id = id, .isFavorite = std::string(id) == "d" ? 0 : 1});
        }
        test::insertPlaylist(tx, "auto_favorites", "Favorites", 1);
        // c stands ahead of a here on purpose. Only a has an edit with a time, so the upkeep must
        // fit c and b around it and then reorder the list.
        test::appendToPlaylist(tx, "auto_favorites", {"c", "a", "b"});
    });

    // Opening the file is what runs the upkeep; everything checked next follows from this line.
    DesktopLibraryWriter writer(path);

    // 0 is the mark for rows that are not to be relayed. Null would make them look pending, and
    // old edits would then be due to go out.
    EXPECT_EQ(integers(writer, "SELECT relaySeq FROM library_edits ORDER BY id"),
              (std::vector<std::optional<int64_t>>{0, 0}));
    writer.write([](WriteTransaction& tx) {
        EXPECT_TRUE(LibrarySchema::columnNames(tx, "playlists", "archivedAt"));
        EXPECT_TRUE(LibrarySchema::columnNames(tx, "songs", "loudnessMtime"));
        EXPECT_TRUE(LibrarySchema::columnNames(tx, "sync_state", "value"));
    });
    // a from its edit; c and b, in Favorites order, just below it.
    EXPECT_EQ(integers(writer, "SELECT favoritedAt FROM songs ORDER BY id"),
              (std::vector<std::optional<int64_t>>{500, 498, 499, std::nullopt}));
    // The new times reorder the playlist from c, a, b to a (500), c (499), b (498). c and b keep
    // their order relative to each other.
    EXPECT_EQ(texts(writer, "SELECT songId FROM playlist_songs WHERE playlistId = "
                            "'auto_favorites' ORDER BY position"),
              (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(integers(writer, "SELECT position FROM playlist_songs ORDER BY position"),
              (std::vector<std::optional<int64_t>>{0, 1, 2}));

    // Later upkeeps change nothing, and new edits start out pending.
    writer.applyEdits({makeEdit("new", "mac", 700, LibraryEdit::Favorite{"d", true})}, kAppliedAt);
    // "new" sorts ahead of "old1" and "old2", so the null comes first. The zeros must not be
    // turned back into nulls, nor the new row's null into a zero.
    EXPECT_EQ(integers(writer, "SELECT relaySeq FROM library_edits ORDER BY id"),
              (std::vector<std::optional<int64_t>>{std::nullopt, 0, 0}));
    // d takes 700 from its edit. The times made up for b and c stay put, so they are assigned once
    // and not worked out afresh.
    EXPECT_EQ(integers(writer, "SELECT favoritedAt FROM songs ORDER BY id"),
              (std::vector<std::optional<int64_t>>{500, 498, 499, 700}));
}

TEST(EditLog, ChangesReachTheirTables) {
    EditLogFixture f;
    // Sets up three kinds of device: chooser has picked an album, whole takes the whole library,
    // and phone has no sync rows at all.
    f.writer.write([](WriteTransaction& tx) {
        tx.exec("INSERT INTO devices (id, name, registeredAt) VALUES ('chooser', 'C', 1), "
                "('whole', 'W', 1);"
                "INSERT INTO device_sync_config VALUES ('chooser', 'ALBUM', 'album'), "
                "('whole', 'FULL_LIBRARY', '');");
        // Gives p1 the members s1, s2 and s3 at positions 0, 1 and 2, which the reorder and remove
        // rows start from.
        tx.exec("INSERT INTO playlist_songs VALUES ('p1', 's2', 1), ('p1', 's3', 2)");
    });
    // ORDER BY 1 sorts by the joined text, so expected rows run alphabetically by device, then
    // kind, then target.
    const std::string selection =
        "SELECT deviceId || ':' || syncType || ':' || targetId FROM device_sync_config "
        "ORDER BY 1";
    const std::string order =
        "SELECT songId FROM playlist_songs WHERE playlistId = 'p1' ORDER BY position";

    // All rows act on one library in turn, so each expectation includes what the earlier ones
    // left: chooser's playlist pc shows up in every later selection. Moving or removing a row
    // changes the ones after it. For the reorder, s3 and s1 come first as named, zz and the second
    // s3 are ignored, and s2, which was not named, follows at the end. Removing s1 then leaves s3,
    // s2.
    const struct {
        const char* what;
        LibraryEdit edit;
        std::string query;
        std::vector<std::string> expected;
    } rows[] = {
        {"a chooser's new playlist joins its selection",
         makeEdit("c1", "chooser", 1, LibraryEdit::CreatePlaylist{"pc", "C"}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "whole:FULL_LIBRARY:"}},
        {"a whole-library device's new playlist does not",
         makeEdit("c2", "whole", 1, LibraryEdit::CreatePlaylist{"pw", "W"}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "whole:FULL_LIBRARY:"}},
        {"nor does one of a device without a selection",
         makeEdit("c3", "phone", 1, LibraryEdit::CreatePlaylist{"pp", "P"}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "whole:FULL_LIBRARY:"}},
        {"whole library on",
         makeEdit("w1", "mac", 1, LibraryEdit::SetWholeLibrary{"phone", true}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc",
          "phone:FULL_LIBRARY:", "whole:FULL_LIBRARY:"}},
        {"whole library off",
         makeEdit("w2", "mac", 2, LibraryEdit::SetWholeLibrary{"phone", false}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "whole:FULL_LIBRARY:"}},
        {"a target switched on",
         makeEdit("t1", "mac", 1,
                  LibraryEdit::SetSyncTarget{"whole", LibraryEdit::TargetKind::Song, "s1", true}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "whole:FULL_LIBRARY:", "whole:SONG:s1"}},
        {"a phone adds a target to its own selection",
         makeEdit("t2", "phone", 1,
                  LibraryEdit::AddSyncTarget{LibraryEdit::TargetKind::Playlist, "p1"}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "phone:PLAYLIST:p1",
          "whole:FULL_LIBRARY:", "whole:SONG:s1"}},
        {"a target that does not exist is not added",
         makeEdit("t3", "phone", 1,
                  LibraryEdit::AddSyncTarget{LibraryEdit::TargetKind::Artist, "p1"}),
         selection,
         {"chooser:ALBUM:album", "chooser:PLAYLIST:pc", "phone:PLAYLIST:p1",
          "whole:FULL_LIBRARY:", "whole:SONG:s1"}},
        {"reorder: named members first, unknown and repeated ids ignored",
         makeEdit("r1", "mac", 1, LibraryEdit::ReorderPlaylist{"p1", {"s3", "zz", "s3", "s1"}}),
         order,
         {"s3", "s1", "s2"}},
        {"remove a member",
         makeEdit("m1", "mac", 1, LibraryEdit::RemoveFromPlaylist{"p1", "s1"}),
         order,
         {"s3", "s2"}},
        {"conversion settings",
         makeEdit("v1", "mac", 1, LibraryEdit::SetConversion{"phone", false, 192}),
         "SELECT convertLossless || '/' || convertBitrate FROM devices WHERE id = 'phone'",
         {"0/192"}},
        {"archive stamps the edit's time",
         makeEdit("a1", "mac", 1234, LibraryEdit::ArchivePlaylist{"p1"}),
         "SELECT CAST(archivedAt AS TEXT) FROM playlists WHERE id = 'p1'",
         {"1234"}},
        {"restore clears it",
         makeEdit("a2", "mac", 1235, LibraryEdit::RestorePlaylist{"p1"}),
         "SELECT CAST(archivedAt AS TEXT) FROM playlists WHERE id = 'p1'",
         {"NULL"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        f.writer.applyEdits({row.edit}, kAppliedAt);
        // texts gives a null column as the word NULL, which is why the restored playlist is
        // expected to read "NULL" and not to be empty.
        EXPECT_EQ(texts(f.writer, row.query), row.expected);
    }
}

TEST(EditLog, PlaylistDeletedForeverStaysDeleted) {
    EditLogFixture f;
    // The playlist has a member, so the test can also show that deleting takes the membership rows
    // along.
    f.writer.write([](WriteTransaction& tx) {
        test::insertPlaylist(tx, "device_x", "From phone");
        test::appendToPlaylist(tx, "device_x", {"s1"});
    });
    // A stored body this build cannot read is passed over.
    test::execute(f.writer, "INSERT INTO library_edits VALUES ('junk', 'phone', 1, "
                            "'state:device_x', '{not json', 1, NULL)");

    // d2 and d3 are newer than the deletion at 10 and still lose. Deleting forever is not settled
    // by the latest time, as a rename is, and the answer is Dropped rather than Superseded.
    EXPECT_EQ(f.writer.applyEdits(
                  {makeEdit("d1", "phone", 10, LibraryEdit::DeletePlaylistForever{"device_x"}),
                   makeEdit("d2", "phone", 20, LibraryEdit::CreatePlaylist{"device_x", "Back"}),
                   makeEdit("d3", "phone", 30, LibraryEdit::AddToPlaylist{"device_x", "s2"})},
                  kAppliedAt),
              (std::map<std::string, Decision>{
                  {"d1", Decision::Apply}, {"d2", Decision::Dropped}, {"d3", Decision::Dropped}}));
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlists WHERE id = 'device_x'"), 0);
    // Checked apart from the playlist itself: a row left here would come from the deletion missing
    // s1 or from d3 adding s2 to a playlist that is gone.
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlist_songs WHERE playlistId = "
                                  "'device_x'"),
              0);
    // The id is kept in a table of its own, so the deletion is on record after the playlist's own
    // row has gone.
    EXPECT_EQ(texts(f.writer, "SELECT playlistId FROM deleted_device_playlists"),
              (std::vector<std::string>{"device_x"}));
}

} // namespace
} // namespace vorrata

namespace vorrata {
namespace {

// Keys stored before the choose permission existed get it once, with the upkeep; after that
// a phone whose key lacks it may not change its own sync selection.
TEST(EditLog, PhoneSyncChoicesFollowItsKeyPermissions) {
    EditLogFixture f;
    (void)f.writer.storeDeviceKey("phone", {KeyPermission::Sync, KeyPermission::Choose}, 1);
    // Builds an edit in which the phone changes its own selection. The time is 10 for both uses,
    // so the two differ only in id and in direction.
    const auto wholeLibrary = [](const char* id, bool on) {
        return makeEdit(id, "phone", 10, LibraryEdit::SetWholeLibrary{"phone", on});
    };

    EXPECT_EQ(f.writer.applyEdits({wholeLibrary("w1", true)}, kAppliedAt).at("w1"),
              Decision::Apply);
    // The new set replaces the old one, so Choose is gone. Edits is granted to show that it does
    // not stand in for Choose.
    f.writer.setDevicePermissions("phone", {KeyPermission::Sync, KeyPermission::Edits});
    // Dropped, not Superseded: the refusal comes from the missing permission and not from
    // comparing times with w1.
    EXPECT_EQ(f.writer.applyEdits({wholeLibrary("w2", false)}, kAppliedAt).at("w2"),
              Decision::Dropped);
    // The row written by w1 is still there, so the refused edit did not switch the whole library
    // off.
    EXPECT_EQ(texts(f.writer, "SELECT syncType FROM device_sync_config WHERE deviceId = 'phone'"),
              (std::vector<std::string>{"FULL_LIBRARY"}));
    // This computer may change any registered device's choices.
    EXPECT_EQ(
        f.writer
            .applyEdits({makeEdit("w3", "mac", 20, LibraryEdit::SetWholeLibrary{"phone", false})},
                        kAppliedAt)
            .at("w3"),
        Decision::Apply);
}

} // namespace
} // namespace vorrata
