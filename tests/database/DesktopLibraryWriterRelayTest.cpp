/*
 * Checks how library edits travel to and from a relay by way of the library's edit log. Going out,
 * pendingRelayPage lists the logged edits that have no relaySeq, in the order they were applied,
 * and adds song details and pictures within limits. Coming in, applyRelayPage takes numbered
 * entries that must continue from the stored cursor, applies those the rules accept, and moves the
 * cursor past the rest as well. Giving a log row its relaySeq is what takes it off the pending
 * list, so both directions meet in the same rows, which the tests plant and read directly.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Base64.h"
#include "base/Log.h"
#include "database/LibraryPaths.h"
#include "database/RelaySteps.h"
#include "library/ArtThumbnail.h"
#include "library/LibraryEditJson.h"
#include "support/Process.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::execute;
using test::integerAt;
using test::makeEdit;
using test::texts;

// Counted in milliseconds, the unit that the skew and the later stamps in these tests add to it.
constexpr int64_t kAppliedAt = 1'800'000'000'000;
// Stands for this library in the relay: an entry whose sender has this id is an edit of its own
// coming back.
const std::string kOwnId = "3f2c9a0e-1111-4222-8333-444455556666";

// Base64 of `size` bytes that pass the thumbnail gate (a JPEG start, then filler).
std::string jpegText(size_t size) {
    // The size has to be at least 2, since the first two bytes are overwritten. Base64 turns 3
    // bytes into 4 characters, so 60000 bytes become 80000.
    std::string bytes(size, 'x');
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    return base64Encode(bytes);
}

class RelayStore : public ::testing::Test {
protected:
    // A pending row as the log stores it, with any body text.
    void logRaw(const std::string& id, const std::string& key, const std::string& body,
                int64_t appliedAt, std::optional<int64_t> relaySeq = std::nullopt) {
        // Plain SQL lets a test store a body that toJsonText would not produce. A missing relaySeq
        // becomes NULL, which is what makes the row pending. The device and time columns are
        // fixed, so they can differ from those inside the body.
        writer.write([&](WriteTransaction& tx) {
            tx.prepare("INSERT INTO library_edits (id, deviceId, at, key, body, appliedAt,"
                       " relaySeq) VALUES (?, 'mac', 1, ?, ?, ?, ?)")
                .bindAll(id, key, body, appliedAt, relaySeq)
                .run();
        });
    }
    void logEdit(const LibraryEdit& edit, int64_t appliedAt,
                 std::optional<int64_t> relaySeq = std::nullopt) {
        logRaw(edit.id, edit.key(), toJsonText(edit), appliedAt, relaySeq);
    }
    void addSongs(int count, int albums) {
        writer.write([&](WriteTransaction& tx) {
            // Deals the songs out over the albums in turn. With 40 songs and 30 albums, s0 to s29
            // each open an album and s30 shares al0 with s0.
            for (int i = 0; i < count; ++i) {
                test::insertSong(tx, {.id = "s" + std::to_string(i),
                                      .title = "Song " + std::to_string(i),
                                      .albumId = "al" + std::to_string(i % albums)});
            }
        });
    }
    // One real picture per album in the art folder, so thumbnails can be made.
    void addAlbumImages(int albums) {
        const auto folder = LibraryPaths::artDirectory();
        fs::create_directories(folder);
        const auto first = folder / "al0.png";
        // Needs ffmpeg on the machine that runs the tests; it draws a test pattern, so no picture
        // file has to be kept with them.
        const auto made =
            test::runProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x320",
                              "-frames:v", "1", first.string()});
        // A fatal check in a helper leaves only the helper. The calling test goes on and then
        // fails on the missing pictures too.
        ASSERT_EQ(made.exitCode, 0) << made.output;
        for (int i = 1; i < albums; ++i) {
            // The file name has to be the album id, since that is how a picture finds its album.
            // The content may be the same for all of them.
            fs::copy_file(first, folder / ("al" + std::to_string(i) + ".png"));
        }
    }
    std::vector<std::string> pendingIds(int64_t limit) {
        std::vector<std::string> ids;
        for (const auto& edit : writer.pendingRelayPage(limit)) {
            ids.push_back(edit.id);
        }
        return ids;
    }

    // Declared before the writer, so the replaced home is in place when the library opens and goes
    // away only after the library has closed.
    test::ScopedHome home;
    DesktopLibraryWriter writer{test::newLibraryPath()};
};

TEST_F(RelayStore, OnlyEditsTheRelayHasNotCarriedArePending) {
    EXPECT_TRUE(writer.pendingRelayPage(10).empty());
    const auto rename = [](const char* id) {
        return makeEdit(id, "mac", 1, LibraryEdit::RenamePlaylist{"p", id});
    };
    // A relaySeq of 0 already counts as carried; only a missing one means pending.
    logEdit(rename("old"), 5, 0);
    logEdit(rename("carried"), 6, 7);
    logEdit(rename("b"), 20);
    logEdit(rename("a"), 10);
    logEdit(rename("c"), 20);
    // The order follows the time of applying and not the order of logging: "a" was logged after
    // "b" but applied at 10, before the two at 20.
    EXPECT_EQ(pendingIds(10), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pendingIds(2), (std::vector<std::string>{"a", "b"}));
}

// Broken bodies at the head of the log must not hold every later edit back for good.
TEST_F(RelayStore, UndecodableBodiesArePassedOverAndLoggedOnce) {
    logRaw("broken1", "k1", "not json", 1);
    // Valid JSON, but without the fields an edit needs, so it fails at a later step than the first
    // body.
    logRaw("broken2", "k2", R"({"id": "broken2"})", 2);
    logEdit(makeEdit("good1", "mac", 1, LibraryEdit::ArchivePlaylist{"p"}), 3);
    logEdit(makeEdit("good2", "mac", 1, LibraryEdit::RestorePlaylist{"p"}), 4);

    LogCapture capture;
    // The limit counts only edits that can be read. If the two broken rows used it up, this page
    // would come back empty each time.
    EXPECT_EQ(pendingIds(2), (std::vector<std::string>{"good1", "good2"}));
    EXPECT_EQ(pendingIds(2), (std::vector<std::string>{"good1", "good2"}));
    const auto lines = capture.lines();
    // Two calls over two broken rows give two lines and not four.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[RelaySteps] pending edit broken1"), std::string::npos);
    EXPECT_NE(lines[1].find("broken2"), std::string::npos);
    // The broken rows are neither deleted nor stamped; they stay in the log as pending.
    EXPECT_EQ(texts(writer, "SELECT id FROM library_edits WHERE relaySeq IS NULL ORDER BY id"),
              (std::vector<std::string>{"broken1", "broken2", "good1", "good2"}));
}

TEST_F(RelayStore, FavouritesGoWithSongDetailsAndArtOnlyWhenTurnedOn) {
    addSongs(1, 1);
    addAlbumImages(1);
    logEdit(makeEdit("on", "mac", 1, LibraryEdit::Favorite{"s0", true}), 1);
    logEdit(makeEdit("off", "mac", 2, LibraryEdit::Favorite{"s0", false}), 2);
    logEdit(makeEdit("unknown", "mac", 3, LibraryEdit::Favorite{"nobody", true}), 3);

    const auto page = writer.pendingRelayPage(10);
    ASSERT_EQ(page.size(), 3u);
    ASSERT_TRUE(page[0].track.has_value());
    EXPECT_EQ(page[0].track->title, "Song 0");
    EXPECT_EQ(page[0].track->albumId, "al0");
    // The song was added without a duration, so this is the default that the test helper gives it.
    EXPECT_EQ(page[0].track->durationMs, 200000);
    ASSERT_TRUE(page[0].track->art.has_value());
    EXPECT_TRUE(ArtThumbnail::decode(*page[0].track->art).has_value());
    // Equal to the edit as it was logged, so nothing was attached when the favourite was turned
    // off.
    EXPECT_EQ(page[1], makeEdit("off", "mac", 2, LibraryEdit::Favorite{"s0", false}));
    // The song is not in the library, so there are no details to add, but the edit is still sent.
    EXPECT_FALSE(page[2].track.has_value());
}

TEST_F(RelayStore, ArtStopsAtTheBudgetForTheRestOfThePage) {
    addSongs(28, 28);
    // 26 thumbnails of 80,000 characters fit into 2 MiB; the 27th would pass it.
    for (int i = 0; i < 28; ++i) {
        // The number is padded to two digits, so sorting the ids as text keeps the order of the
        // numbers.
        auto edit = makeEdit("e" + std::string(i < 10 ? "0" : "") + std::to_string(i), "mac", i,
                             LibraryEdit::Favorite{"s" + std::to_string(i), true});
        // These edits bring their own details, which have to be kept: the title stays "Own" and is
        // not replaced by the library's "Song" title.
        edit.track = LibraryEdit::TrackInfo{.title = "Own",
                                            .artist = "A",
                                            .album = "B",
                                            .albumId = "al" + std::to_string(i),
                                            .artistId = "ar",
                                            .durationMs = 1,
                                            .art = i == 27 ? jpegText(100) : jpegText(60000)};
        logEdit(edit, i);
    }
    const auto page = writer.pendingRelayPage(100);
    ASSERT_EQ(page.size(), 28u);
    size_t total = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        SCOPED_TRACE(page[i].id);
        ASSERT_TRUE(page[i].track.has_value());
        EXPECT_EQ(page[i].track->title, "Own");
        // 26 pictures take 2,080,000 of 2,097,152 characters, which leaves 17,152. The last
        // picture is only 136 characters long and would still fit, but once one has been refused
        // the rest of the page goes without.
        EXPECT_EQ(page[i].track->art.has_value(), i < 26);
        total += RelaySteps::artSize(page[i]);
    }
    EXPECT_LE(total, RelaySteps::kRelayArtBudget);
}

TEST_F(RelayStore, ListEditCarriesAtMostTwentyFiveNewAlbumImages) {
    addSongs(40, 30);
    addAlbumImages(30);
    // The two unknown songs at the ends of the list check that missing songs are left out of the
    // details without disturbing the others.
    std::vector<std::string> listed{"gone1"};
    for (int i = 0; i < 40; ++i) {
        listed.push_back("s" + std::to_string(i));
    }
    listed.push_back("gone2");
    auto list = makeEdit("list2", "mac", 20,
                         LibraryEdit::ReplaceAutoPlaylist{"auto_recently_added", listed, {}, {}});
    logEdit(list, 2);

    auto page = writer.pendingRelayPage(10);
    ASSERT_EQ(page.size(), 1u);
    auto* change = page[0].change.as<LibraryEdit::ReplaceAutoPlaylist>();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->tracks.size(), 40u);
    EXPECT_EQ(change->tracks.count("gone1"), 0u);
    // All 30 albums have a picture, so it is the limit that holds the count at 25.
    EXPECT_EQ(change->arts.size(), 25u);

    // Albums whose art went out with the last relayed version are not sent again.
    auto previous = makeEdit("list1", "mac", 10,
                             LibraryEdit::ReplaceAutoPlaylist{
                                 "auto_recently_added", {"s0", "s1", "s2", "s3", "s4"}, {}, {}});
    // The relaySeq marks this version of the list as carried, so it is no longer pending and
    // serves only as the record of what was sent.
    logEdit(previous, 1, 9);
    page = writer.pendingRelayPage(10);
    ASSERT_EQ(page.size(), 1u);
    // The page was assigned anew, so the earlier pointer into it may no longer be used and has to
    // be fetched again.
    change = page[0].change.as<LibraryEdit::ReplaceAutoPlaylist>();
    ASSERT_NE(change, nullptr);
    // Of the 30 albums, five went out before, which leaves exactly 25. Had those five still
    // counted towards the limit, fewer would be sent.
    EXPECT_EQ(change->arts.size(), 25u);
    for (const char* album : {"al0", "al1", "al2", "al3", "al4"}) {
        SCOPED_TRACE(album);
        EXPECT_EQ(change->arts.count(album), 0u);
    }
}

TEST_F(RelayStore, CursorReadsOnlyDecimalNumbers) {
    // One sign may lead, and the rest has to be digits up to the end, with no spaces. Anything
    // else reads as 0, and so does a number too large for 64 bits: it is not cut down to the
    // largest value, which the last row shows is still read exactly.
    const struct {
        const char* stored;
        int64_t cursor;
    } rows[] = {
        {"12", 12},
        {"+12", 12},
        {"-3", -3},
        {"abc", 0},
        {"", 0},
        {" 12", 0},
        {"12a", 0},
        {"+-1", 0},
        {"+", 0},
        {"99999999999999999999", 0},
        {"9223372036854775807", 9223372036854775807},
    };
    // With nothing stored yet the cursor is 0, so the first entry expected is number 1.
    EXPECT_EQ(writer.relayCursor(), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        writer.setSyncState(std::string(RelaySteps::kRelayCursorKey), row.stored);
        EXPECT_EQ(writer.relayCursor(), row.cursor);
    }
}

TEST_F(RelayStore, PhoneEditIsAppliedAndTheCursorMoves) {
    addSongs(1, 1);
    const auto edit = makeEdit("fav", "phone", 5, LibraryEdit::Favorite{"s0", true});
    const auto result = writer.applyRelayPage({{1, "phone", edit}}, kOwnId, kAppliedAt);
    EXPECT_EQ(result, (RelayApplyResult{
                          .appliedIds = {"fav"}, .cursor = 1, .gap = false, .writeFailed = false}));
    EXPECT_EQ(integerAt(writer, "SELECT isFavorite FROM songs WHERE id = 's0'"), 1);
    EXPECT_EQ(integerAt(writer, "SELECT relaySeq FROM library_edits WHERE id = 'fav'"), 1);
    EXPECT_EQ(writer.relayCursor(), 1);
    // The phone's edit was logged with its relaySeq, so it is not offered to the relay again.
    EXPECT_TRUE(writer.pendingRelayPage(10).empty());
}

// A malformed entry keeps its place in the sequence: the merge drops it, and the cursor
// passes it, so the relay never offers it again and the entries after it are not held up.
TEST_F(RelayStore, MalformedEntryIsDroppedAndTheCursorMovesPastIt) {
    addSongs(2, 1);
    const auto first = makeEdit("fav0", "phone", 5, LibraryEdit::Favorite{"s0", true});
    const auto third = makeEdit("fav1", "phone", 6, LibraryEdit::Favorite{"s1", true});
    // The edit's id is a number where text belongs. The entry as a whole still parses and keeps
    // its sequence number, which the cursor needs.
    const auto malformed =
        relayEditFromJsonText(R"({"seq": 2, "fromDeviceId": "phone", "edit": {"id": 7}})");
    ASSERT_EQ(malformed.seq, 2);

    auto result = writer.applyRelayPage({{1, "phone", first}, malformed, {3, "phone", third}},
                                        kOwnId, kAppliedAt);
    EXPECT_EQ(
        result,
        (RelayApplyResult{
            .appliedIds = {"fav0", "fav1"}, .cursor = 3, .gap = false, .writeFailed = false}));
    // The dropped entry leaves no row in the log.
    EXPECT_EQ(texts(writer, "SELECT id FROM library_edits ORDER BY id"),
              (std::vector<std::string>{"fav0", "fav1"}));
    EXPECT_EQ(integerAt(writer, "SELECT COUNT(*) FROM songs WHERE isFavorite = 1"), 2);

    // Alone at the end of a page, too.
    const auto last =
        relayEditFromJsonText(R"({"seq": 4, "fromDeviceId": "phone", "edit": "garbage"})");
    result = writer.applyRelayPage({last}, kOwnId, kAppliedAt);
    EXPECT_EQ(result, (RelayApplyResult{
                          .appliedIds = {}, .cursor = 4, .gap = false, .writeFailed = false}));
    EXPECT_EQ(writer.relayCursor(), 4);
    EXPECT_EQ(integerAt(writer, "SELECT COUNT(*) FROM library_edits"), 2);
}

TEST_F(RelayStore, PageAfterAHoleAppliesNothing) {
    addSongs(1, 1);
    // After cursor 4 the next entry has to be number 5, but the page starts at 6.
    writer.setSyncState(std::string(RelaySteps::kRelayCursorKey), "4");
    const auto edit = makeEdit("fav", "phone", 5, LibraryEdit::Favorite{"s0", true});
    const auto result = writer.applyRelayPage({{6, "phone", edit}}, kOwnId, kAppliedAt);
    // The cursor stays at 4 and does not jump to 6, so the missing entry is not skipped for good.
    EXPECT_EQ(result,
              (RelayApplyResult{.appliedIds = {}, .cursor = 4, .gap = true, .writeFailed = false}));
    EXPECT_EQ(integerAt(writer, "SELECT isFavorite FROM songs WHERE id = 's0'"), 0);
}

// A relayed edit stamped far past its arrival counts as made when it arrived, so an edit made
// after that (here, or relayed later with a right clock) still wins; a few seconds ahead are
// only clocks apart and keep their time.
TEST_F(RelayStore, AnEditStampedAheadOfItsArrivalIsTakenAsArrivingThen) {
    addSongs(3, 1);
    const int64_t aYear = int64_t{365} * 24 * 3'600'000;
    // The two skew rows sit on either side of the limit: exactly kClockSkewMs ahead keeps its own
    // time, and one millisecond more is set back to the arrival.
    const struct {
        const char* id;
        const char* song;
        int64_t ahead;
        int64_t stored;
    } rows[] = {
        {"year", "s0", aYear, kAppliedAt},
        {"past skew", "s1", LibraryEditMerge::kClockSkewMs + 1, kAppliedAt},
        {"within skew", "s2", LibraryEditMerge::kClockSkewMs,
         kAppliedAt + LibraryEditMerge::kClockSkewMs},
    };
    std::vector<RelayEdit> page;
    for (const auto& row : rows) {
        // The size before the push gives the numbers 1, 2 and 3, which continue from the empty
        // cursor without a gap.
        page.push_back({static_cast<int64_t>(page.size()) + 1, "phone",
                        makeEdit(row.id, "phone", kAppliedAt + row.ahead,
                                 LibraryEdit::Favorite{row.song, true})});
    }
    ASSERT_EQ(writer.applyRelayPage(page, kOwnId, kAppliedAt).appliedIds.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(integerAt(writer, std::string("SELECT at FROM library_edits WHERE id = '") +
                                        row.id + "'"),
                  row.stored)
            << row.id;
    }

    // Unfavourited here a second later, then favourited again on the phone a minute later.
    const auto here =
        makeEdit("here", "mac", kAppliedAt + 1000, LibraryEdit::Favorite{"s0", false});
    // Wins only because the favourite is stored with its arrival time. Had it kept its stamp a
    // year ahead, this edit would count as the older one.
    ASSERT_EQ(writer.applyEdits({here}, kAppliedAt + 1000).at("here"),
              LibraryEditMerge::Decision::Apply);
    EXPECT_EQ(integerAt(writer, "SELECT at FROM library_edits WHERE id = 'here'"),
              kAppliedAt + 1000)
        << "no re-stamp past the far-off time";
    // Its stamp equals its arrival time, so nothing is set back, and number 4 follows the three
    // entries above.
    const auto later =
        makeEdit("later", "phone", kAppliedAt + 60'000, LibraryEdit::Favorite{"s0", true});
    EXPECT_EQ(writer.applyRelayPage({{4, "phone", later}}, kOwnId, kAppliedAt + 60'000).appliedIds,
              std::vector<std::string>{"later"});
    EXPECT_EQ(integerAt(writer, "SELECT isFavorite FROM songs WHERE id = 's0'"), 1);
}

TEST_F(RelayStore, OwnEditComingBackIsStampedNotAppliedAgain) {
    addSongs(1, 1);
    const auto mine = makeEdit("mine", "mac", 5, LibraryEdit::Favorite{"s0", true});
    ASSERT_EQ(writer.applyEdits({mine}, kAppliedAt).at("mine"), LibraryEditMerge::Decision::Apply);
    ASSERT_EQ(pendingIds(10), std::vector<std::string>{"mine"});

    // Sent under this library's own id, which marks it as the edit logged above and not as a new
    // one.
    const auto result = writer.applyRelayPage({{1, kOwnId, mine}}, kOwnId, kAppliedAt + 1);
    EXPECT_TRUE(result.appliedIds.empty());
    EXPECT_EQ(result.cursor, 1);
    EXPECT_EQ(integerAt(writer, "SELECT relaySeq FROM library_edits WHERE id = 'mine'"), 1);
    // The existing row was stamped; no second copy was logged.
    EXPECT_EQ(integerAt(writer, "SELECT COUNT(*) FROM library_edits"), 1);
    EXPECT_TRUE(writer.pendingRelayPage(10).empty());
}

TEST_F(RelayStore, EditsFromOtherSendersAreSkippedButPassed) {
    addSongs(1, 1);
    // Device A is registered and has a key, so what decides below is who carried the edit and not
    // whether the device is known.
    execute(writer, "INSERT INTO devices (id, name, registeredAt) VALUES ('A', 'A', 1)");
    (void)writer.storeDeviceKey("A", {KeyPermission::Sync, KeyPermission::Choose}, 1);
    const auto otherDesktop = makeEdit("desk", "mac", 5, LibraryEdit::Favorite{"s0", true});
    const auto settings = makeEdit("whole", "A", 6, LibraryEdit::SetWholeLibrary{"A", false});

    // In both entries the sender differs from the device named in the edit: "other-desktop"
    // carries an edit made by "mac", and "B" carries settings made by "A".
    auto result = writer.applyRelayPage({{1, "other-desktop", otherDesktop}, {2, "B", settings}},
                                        kOwnId, kAppliedAt);
    // Skipped entries still move the cursor to 2, or the relay would offer them again on each
    // round.
    EXPECT_EQ(result, (RelayApplyResult{
                          .appliedIds = {}, .cursor = 2, .gap = false, .writeFailed = false}));
    EXPECT_EQ(integerAt(writer, "SELECT isFavorite FROM songs WHERE id = 's0'"), 0);
    EXPECT_EQ(integerAt(writer, "SELECT COUNT(*) FROM library_edits"), 0);

    // The same settings carried by their own device reach the merge rules.
    auto again = settings;
    again.id = "whole2";
    result = writer.applyRelayPage({{3, "A", again}}, kOwnId, kAppliedAt);
    EXPECT_EQ(result.cursor, 3);
    EXPECT_EQ(result.appliedIds, std::vector<std::string>{"whole2"});
}

TEST_F(RelayStore, FailedPageWriteChangesNothingAndSaysSo) {
    addSongs(1, 1);
    writer.setSyncState(std::string(RelaySteps::kRelayCursorKey), "2");
    // Refuses the log row of the incoming edit, so the write fails in the middle of the page.
    execute(writer, "CREATE TRIGGER refuse BEFORE INSERT ON library_edits"
                    " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto edit = makeEdit("fav", "phone", 5, LibraryEdit::Favorite{"s0", true});

    LogCapture capture;
    const auto result = writer.applyRelayPage({{3, "phone", edit}}, kOwnId, kAppliedAt);
    // A failed write reports a gap as well, so gap alone does not tell a hole in the sequence from
    // a failure; writeFailed does.
    EXPECT_EQ(result,
              (RelayApplyResult{.appliedIds = {}, .cursor = 2, .gap = true, .writeFailed = true}));
    // The song and the cursor are both as before, so the whole page is one transaction and can be
    // applied again later.
    EXPECT_EQ(integerAt(writer, "SELECT isFavorite FROM songs WHERE id = 's0'"), 0);
    EXPECT_EQ(writer.relayCursor(), 2);
    EXPECT_TRUE(capture.contains("[EditLogStore] relay page after 2 failed, nothing applied: "));
    EXPECT_TRUE(capture.contains("refused"));
}

TEST_F(RelayStore, StandAloneStampsTouchOnlyPendingRows) {
    const auto edit = makeEdit("e", "mac", 1, LibraryEdit::ArchivePlaylist{"p"});
    logEdit(edit, 1);
    // Already carried as number 4, so the page below, which names it with 9, may not renumber it.
    logEdit(makeEdit("done", "mac", 1, LibraryEdit::RestorePlaylist{"p"}), 1, 4);
    writer.markRelayed(8, "e");
    writer.markPageRelayed(
        {{9, "x", makeEdit("done", "mac", 1, LibraryEdit::RestorePlaylist{"p"})}, {10, "x", edit}});
    // The first stamp stays: markRelayed gave 8, and by the time the page brings 10 the row is no
    // longer pending.
    EXPECT_EQ(integerAt(writer, "SELECT relaySeq FROM library_edits WHERE id = 'e'"), 8);
    EXPECT_EQ(integerAt(writer, "SELECT relaySeq FROM library_edits WHERE id = 'done'"), 4);
}

} // namespace
} // namespace vorrata
