/*
 * Checks the two steps a page of relayed edits goes through: reading each entry from JSON, then
 * choosing which entries may be applied after a cursor. An entry with a readable seq is kept even
 * when its edit cannot be read, with a placeholder standing in for the edit. That matters to the
 * second step, because the cursor takes consecutive numbers and stops at the first missing one, so
 * a dropped entry would look like a hole. Entries without a usable seq or with a sender of the
 * wrong type are rejected with an exception.
 */
#include "library/RelayEdit.h"
#include "library/RelayEditCursor.h"

#include "EditPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorrata {
namespace {

using Edit = LibraryEdit;

// The two ends of the seq range. The text 9223372036854775808 in the rows below is kMax + 1 and
// must be refused, while kMin itself must still read.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The edit expected in place of an unreadable one. Its id is built from the seq, as in
// malformed:42, so placeholders for different entries stay distinct, and its device is the entry's
// sender, which may be empty.
Edit placeholder(std::string id, std::string deviceId) {
    return Edit{std::move(id), std::move(deviceId), 0, {Edit::Unknown{"malformed"}}, std::nullopt};
}

TEST(RelayEdit, ReadsEveryEntryWhoseSeqReadsAndKeepsItsPlace) {
    // Shared by the first three rows, so that they differ in the sender alone: a missing and a
    // null fromDeviceId both read as an empty string.
    const Edit archive{"e", "d1", 9, {Edit::ArchivePlaylist{"p"}}, std::nullopt};
    const char* archiveJson =
        R"({"id":"e","deviceId":"d1","at":9,"type":"archivePlaylist","playlistId":"p"})";
    struct Row {
        const char* name;
        std::string text;
        std::optional<RelayEdit> expected; // absent: unreadable
    };
    // Damage is handled by where it sits. A name of 1025 characters is cut to 1024 and a line
    // break in it becomes a space, so the edit survives. A playlistId of 257 characters or a line
    // break in the edit's id cannot be mended without pointing at something else, so the whole
    // edit becomes a placeholder. A well-formed edit of an unknown type keeps its own id, device
    // and time.
    const Row rows[] = {
        {"whole entry", std::string(R"({"seq":4,"fromDeviceId":"d1","edit":)") + archiveJson + "}",
         RelayEdit{4, "d1", archive}},
        {"no sender", std::string(R"({"seq":4,"edit":)") + archiveJson + "}",
         RelayEdit{4, "", archive}},
        {"null sender", std::string(R"({"seq":4,"fromDeviceId":null,"edit":)") + archiveJson + "}",
         RelayEdit{4, "", archive}},
        {"empty edit object", R"({"seq":42,"fromDeviceId":"d1","edit":{}})",
         RelayEdit{42, "d1", placeholder("malformed:42", "d1")}},
        {"empty edit object and no sender", R"({"seq":42,"edit":{}})",
         RelayEdit{42, "", placeholder("malformed:42", "")}},
        {"no edit", R"({"seq":7,"fromDeviceId":"d1"})",
         RelayEdit{7, "d1", placeholder("malformed:7", "d1")}},
        {"null edit", R"({"seq":7,"edit":null})", RelayEdit{7, "", placeholder("malformed:7", "")}},
        {"edit of another type", R"({"seq":-3,"edit":[1]})",
         RelayEdit{-3, "", placeholder("malformed:-3", "")}},
        {"edit with a bad at", R"({"seq":8,"edit":{"id":"e","deviceId":"d","at":1.5,"type":"x"}})",
         RelayEdit{8, "", placeholder("malformed:8", "")}},
        {"smallest seq", R"({"seq":-9223372036854775808,"edit":{}})",
         RelayEdit{kMin, "", placeholder("malformed:-9223372036854775808", "")}},
        {"unknown kind survives as its name",
         R"({"seq":5,"edit":{"id":"e","deviceId":"d","at":1,"type":"later"}})",
         RelayEdit{5, "", Edit{"e", "d", 1, {Edit::Unknown{"later"}}, std::nullopt}}},

        {"a name past its bounds, clipped",
         R"({"seq":6,"edit":{"id":"e","deviceId":"d","at":1,"type":"createPlaylist",)"
         R"("playlistId":"p","name":")" +
             std::string(1025, 'n') + R"("}})",
         RelayEdit{
             6, "",
             Edit{"e", "d", 1, {Edit::CreatePlaylist{"p", std::string(1024, 'n')}}, std::nullopt}}},
        {"a line break in a name, a space",
         R"({"seq":6,"edit":{"id":"e","deviceId":"d","at":1,"type":"renamePlaylist",)"
         R"("playlistId":"p","name":"Road\nTrip"}})",
         RelayEdit{6, "",
                   Edit{"e", "d", 1, {Edit::RenamePlaylist{"p", "Road Trip"}}, std::nullopt}}},
        {"an id past its bounds",
         R"({"seq":6,"edit":{"id":"e","deviceId":"d","at":1,"type":"archivePlaylist",)"
         R"("playlistId":")" +
             std::string(257, 'p') + R"("}})",
         RelayEdit{6, "", placeholder("malformed:6", "")}},
        {"a line break in an id",
         R"({"seq":6,"edit":{"id":"e\nx","deviceId":"d","at":1,"type":"archivePlaylist",)"
         R"("playlistId":"p"}})",
         RelayEdit{6, "", placeholder("malformed:6", "")}},

        {"no seq", R"({"fromDeviceId":"d1","edit":{}})", std::nullopt},
        {"null seq", R"({"seq":null,"edit":{}})", std::nullopt},
        {"seq as text", R"({"seq":"4","edit":{}})", std::nullopt},
        {"seq with a fraction", R"({"seq":4.0,"edit":{}})", std::nullopt},
        {"seq past the range", R"({"seq":9223372036854775808,"edit":{}})", std::nullopt},
        {"sender as a number", R"({"seq":4,"fromDeviceId":12,"edit":{}})", std::nullopt},
        {"not an object", R"([4])", std::nullopt},
        {"not JSON", R"({"seq":4,)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.expected) {
            RelayEdit entry;
            // Reading happens inside the assertion, so entry is declared before it; a throw ends
            // the test here instead of comparing a default entry.
            ASSERT_NO_THROW(entry = relayEditFromJsonText(row.text));
            EXPECT_EQ(entry, *row.expected);
            // What was read must survive being written and read again, so clipped names and
            // placeholders have to be stable: a second pass may not change them further.
            EXPECT_EQ(relayEditFromJson(nlohmann::json::parse(toJson(entry).dump())), entry);
        } else {
            // Text that is not JSON must raise the same exception type as a bad field, so a caller
            // has one type to catch.
            EXPECT_THROW((void)relayEditFromJsonText(row.text), LibraryEditJsonError);
        }
    }
}

// The comparison is on the dumped text, so it also fixes the key order. An empty sender is written
// as an empty string rather than left out, while the edit's last member, nullopt here, adds no
// key.
TEST(RelayEdit, WritesEveryKey) {
    const RelayEdit entry{3, "", Edit{"e", "d", 1, {Edit::RestorePlaylist{"p"}}, std::nullopt}};
    EXPECT_EQ(toJson(entry).dump(),
              R"({"seq":3,"fromDeviceId":"","edit":{"id":"e","deviceId":"d","at":1,)"
              R"("type":"restorePlaylist","playlistId":"p"}})");
}

// The tag goes into the edit's id, so two entries with the same seq can be told apart: entry(6,
// "a") has the id e6a and entry(6, "b") has e6b.
RelayEdit entry(int64_t seq, std::string tag = "") {
    return RelayEdit{
        seq, "d1",
        Edit{"e" + std::to_string(seq) + tag, "d1", 1, {Edit::ArchivePlaylist{"p"}}, std::nullopt}};
}

TEST(RelayEditCursor, TakesTheRunAfterTheCursorUpToTheFirstHole) {
    struct Row {
        const char* name;
        int64_t cursor;
        std::vector<RelayEdit> page;
        std::vector<RelayEdit> apply;
        bool gap;
    };
    // Numbers at or below the cursor are skipped, and the run begins at cursor + 1. With cursor 5
    // and a page of 6 and 8, entry 6 is applied, 7 is missing, so 8 is held back and gap is set. A
    // repeated number is no gap.
    const Row rows[] = {
        {"empty page", 5, {}, {}, false},
        {"out of order", 5, {entry(7), entry(6), entry(8)}, {entry(6), entry(7), entry(8)}, false},
        {"all taken before", 5, {entry(3), entry(4), entry(5)}, {}, false},
        {"hole after the first", 5, {entry(6), entry(8)}, {entry(6)}, true},
        {"hole at the start", 5, {entry(7)}, {}, true},
        {"one seq twice: the first in page order",
         5,
         {entry(6, "a"), entry(6, "b")},
         {entry(6, "a")},
         false},
        {"repeat after the run",
         5,
         {entry(6, "a"), entry(7), entry(6, "b")},
         {entry(6, "a"), entry(7)},
         false},
        {"first entry from a fresh cursor", 0, {entry(1)}, {entry(1)}, false},
        {"negative numbers", -3, {entry(-1), entry(-2)}, {entry(-2), entry(-1)}, false},
        {"smallest cursor", kMin, {entry(kMin + 1)}, {entry(kMin + 1)}, false},
        // No number follows the largest one: the run ends there and reports what is missing.
        {"cursor at the largest seq", kMax, {entry(kMax), entry(1)}, {}, true},
        {"run reaching the largest seq",
         kMax - 2,
         {entry(kMax), entry(kMax - 1)},
         {entry(kMax - 1), entry(kMax)},
         true},
        {"largest seq twice",
         kMax - 1,
         {entry(kMax, "a"), entry(kMax, "b")},
         {entry(kMax, "a")},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = RelayEditCursor::advance(row.cursor, row.page);
        EXPECT_EQ(result.apply, row.apply);
        EXPECT_EQ(result.gap, row.gap);
    }
}

TEST(RelayEditCursor, FirstOfEqualSequenceNumbersWinsInALongShuffledPage) {
    // Long enough that an unstable sort would reorder entries with equal numbers.
    std::vector<RelayEdit> page;
    std::vector<RelayEdit> expected;
    // The page runs 60 down to 1 tagged first, then 1 up to 60 tagged second, 120 entries in all.
    // Each number's first copy precedes its second, so the result must be 1 to 60, all tagged
    // first.
    for (int64_t seq = 60; seq >= 1; --seq) {
        page.push_back(entry(seq, "first"));
    }
    for (int64_t seq = 1; seq <= 60; ++seq) {
        page.push_back(entry(seq, "second"));
        expected.push_back(entry(seq, "first"));
    }
    const auto result = RelayEditCursor::advance(0, page);
    EXPECT_EQ(result.apply, expected);
    EXPECT_FALSE(result.gap);
}

} // namespace
} // namespace vorrata
