/*
 * Checks the JSON form of library edits: single edits, whole batches, the start of a batch read
 * under a limit, and the receipt that answers one. Golden files fix the written text to the byte,
 * and tables of small texts fix what the readers accept, replace or refuse. There are two batch
 * readers with different manners: the plain one fails as a whole on one bad edit, while the batch
 * start reader keeps a bad edit by its id, reads on, and counts the edits it leaves for later.
 * Both refuse text that is not JSON, except that the second may be told that its text was cut
 * short.
 */
#include "library/LibraryEditJson.h"

#include "library/LibraryEditBatchReader.h"

#include "EditPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <limits>

namespace vorrata {
namespace {

using Edit = LibraryEdit;
using Kind = LibraryEdit::TargetKind;

// The two ends of the 64-bit range appear as times below. A reader or writer that went through a
// double would fail on kMax, which a double cannot hold exactly.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Opened as binary so that the text is compared byte for byte. A missing file records a failure
// but does not stop the test; the empty text it returns is then refused by the reader.
std::string readGolden(const std::string& name) {
    std::ifstream in(std::string(VORRATA_LIBRARY_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The members are given by position: title, artist, album, album id, artist id, duration and art.
// Only the three that differ between the golden tracks are parameters.
Edit::TrackInfo milesDavis(std::string title, int64_t durationMs, std::optional<std::string> art) {
    return {std::move(title),
            "Miles Davis",
            "Kind of Blue",
            "6b1e5f0c2d3a4b5c6d7e8f9a0b1c2d3e",
            "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
            durationMs,
            std::move(art)};
}

TEST(LibraryEditJson, GoldenFilesRoundTripExactly) {
    const std::string jpeg = "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAEBAQ==";
    struct Row {
        std::string file;
        Edit expected;
    };
    // Each edit is listed as id, device id, time, change and optional track. The rows also cover a
    // negative time, both ends of the range, an empty name, a quoted title outside ASCII, and a
    // playlist whose lists and maps are all empty.
    const Row rows[] = {
        {"favorite.json",
         {"5a0f2c1e-8d3b-4f7a-9c21-6e4b8d2f1a07",
          "mac",
          1765843200123,
          {Edit::Favorite{"song-1", true}},
          milesDavis("Blue in Green", 337000, jpeg)}},
        {"addToPlaylist.json",
         {"E1C7A0B2-3D4F-4E5A-8B6C-7D8E9F0A1B2C",
          "7F3A9C2E-1B4D-4C6E-8A0F-2D5B7E9C1A3F",
          1765843201000,
          {Edit::AddToPlaylist{"device_91d2", "song-2"}},
          Edit::TrackInfo{"Ünïcødé ✓ \"quoted\"", "", "", "", "", 0, std::nullopt}}},
        {"removeFromPlaylist.json",
         {"edit-3", "mac", -1, {Edit::RemoveFromPlaylist{"pl-1", "song-3"}}, std::nullopt}},
        {"createPlaylist.json",
         {"edit-4", "mac", 0, {Edit::CreatePlaylist{"pl-2", "Late Night"}}, std::nullopt}},
        {"archivePlaylist.json",
         {"edit-archivePlaylist",
          "mac",
          1765843202000,
          {Edit::ArchivePlaylist{"pl-2"}},
          std::nullopt}},
        {"restorePlaylist.json",
         {"edit-restorePlaylist",
          "mac",
          1765843202000,
          {Edit::RestorePlaylist{"pl-2"}},
          std::nullopt}},
        {"deletePlaylistForever.json",
         {"edit-deletePlaylistForever",
          "mac",
          1765843202000,
          {Edit::DeletePlaylistForever{"pl-2"}},
          std::nullopt}},
        {"renamePlaylist.json",
         {"edit-8", "phone-1", kMax, {Edit::RenamePlaylist{"pl-2", ""}}, std::nullopt}},
        {"reorderPlaylist.json",
         {"edit-9",
          "mac",
          kMin,
          {Edit::ReorderPlaylist{"pl-2", {"song-3", "song-1", "song-2"}}},
          std::nullopt}},
        {"addSyncTarget.json",
         {"edit-10",
          "phone-1",
          1765843203000,
          {Edit::AddSyncTarget{Kind::Album, "6b1e5f0c2d3a4b5c6d7e8f9a0b1c2d3e"}},
          std::nullopt}},
        {"setSyncTarget.json",
         {"edit-11",
          "mac",
          1765843204000,
          {Edit::SetSyncTarget{"phone-1", Kind::Playlist, "pl-2", false}},
          std::nullopt}},
        {"setWholeLibrary.json",
         {"edit-12", "mac", 1765843205000, {Edit::SetWholeLibrary{"phone-1", true}}, std::nullopt}},
        {"setConversion.json",
         {"edit-13",
          "phone-1",
          1765843206000,
          {Edit::SetConversion{"phone-1", true, 256}},
          std::nullopt}},
        {"replaceAutoPlaylist.json",
         {"edit-14",
          "mac",
          1765843207000,
          {Edit::ReplaceAutoPlaylist{
              "auto_recently_added",
              {"song-2", "song-1", "song-9"},
              {{"song-1", milesDavis("Blue in Green", 337000, "iVBORw0KGgo=")},
               {"song-2", milesDavis("So What", 562000, std::nullopt)}},
              {{"6b1e5f0c2d3a4b5c6d7e8f9a0b1c2d3e", jpeg}}}},
          std::nullopt}},
        {"replaceAutoPlaylist-empty.json",
         {"edit-15",
          "mac",
          1765843208000,
          {Edit::ReplaceAutoPlaylist{"auto_recently_added", {}, {}, {}}},
          std::nullopt}},
        {"unknown.json",
         {"edit-16",
          "phone-2",
          1765843209000,
          {Edit::Unknown{"setRating"}},
          Edit::TrackInfo{"t", "a", "b", "c", "d", 1, std::nullopt}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const auto golden = readGolden(row.file);
        // Declared outside the macro, since a variable declared inside ASSERT_NO_THROW would be
        // gone after it.
        Edit decoded;
        ASSERT_NO_THROW(decoded = libraryEditFromJsonText(golden));
        EXPECT_EQ(decoded, row.expected);
        // Key order and left-out keys are part of the form: compare the text, not the values.
        EXPECT_EQ(toJson(decoded).dump(4) + "\n", golden);
        // The golden text is indented by four; this covers the compact form as well.
        EXPECT_EQ(libraryEditFromJsonText(toJsonText(decoded)), decoded);
    }
}

TEST(LibraryEditJson, ReadsOrRefusesEachForm) {
    struct Row {
        const char* name;
        const char* text;
        std::optional<Edit> expected; // absent: unreadable
    };
    const auto favourite = [](std::optional<Edit::TrackInfo> track = std::nullopt) {
        return Edit{"e", "d", 5, {Edit::Favorite{"s", true}}, std::move(track)};
    };
    // The expected result when the type, or the target kind within it, is not known: the common
    // keys are kept with the type's name and the kind's own keys are dropped.
    const auto unknown = [](std::string type) {
        return Edit{"e", "d", 5, {Edit::Unknown{std::move(type)}}, std::nullopt};
    };
    // An optional key may be absent or null, but a required one must be there with the right type.
    // A whole number must be written as one: 1e3 and 256.0 are refused although their values are
    // whole, and 9223372036854775808 is one past the largest time. An unknown type still needs its
    // common keys, and a track that comes with it must be complete. A target kind is looked at
    // before the other keys, so a new kind makes the edit unknown even where those are missing.
    const Row rows[] = {
        {"null track reads as absent",
         R"({"id":"e","deviceId":"d","at":5,"track":null,"type":"favorite","songId":"s","on":true})",
         favourite()},
        {"null art reads as absent",
         R"({"id":"e","deviceId":"d","at":5,"type":"favorite","songId":"s","on":true,
             "track":{"title":"t","artist":"a","album":"b","albumId":"c","artistId":"r",
                      "durationMs":7,"art":null}})",
         favourite(Edit::TrackInfo{"t", "a", "b", "c", "r", 7, std::nullopt})},
        {"keys in any order, unknown keys ignored",
         R"({"on":true,"songId":"s","type":"favorite","extra":[1,{"x":null}],"at":5,
             "deviceId":"d","id":"e","playlistId":42})",
         favourite()},
        {"type differing in letter case is unknown",
         R"({"id":"e","deviceId":"d","at":5,"type":"Favorite"})", unknown("Favorite")},
        {"unknown kind reads no further key",
         R"({"id":"e","deviceId":"d","at":5,"type":"setRating","songId":7})", unknown("setRating")},
        {"setSyncTarget with a new target kind is unknown even without its other keys",
         R"({"id":"e","deviceId":"d","at":5,"type":"setSyncTarget","targetType":"GENRE"})",
         unknown("setSyncTarget")},
        {"addSyncTarget with a lower-case kind is unknown",
         R"({"id":"e","deviceId":"d","at":5,"type":"addSyncTarget","targetType":"song"})",
         unknown("addSyncTarget")},
        {"replaceAutoPlaylist with null maps reads empty maps",
         R"({"id":"e","deviceId":"d","at":5,"type":"replaceAutoPlaylist","playlistId":"auto_x",
             "trackIds":["a"],"tracks":null,"arts":null})",
         Edit{"e", "d", 5, {Edit::ReplaceAutoPlaylist{"auto_x", {"a"}, {}, {}}}, std::nullopt}},
        {"smallest at", R"({"id":"e","deviceId":"d","at":-9223372036854775808,"type":"x"})",
         Edit{"e", "d", kMin, {Edit::Unknown{"x"}}, std::nullopt}},

        {"setSyncTarget with a valid kind but no on",
         R"({"id":"e","deviceId":"d","at":5,"type":"setSyncTarget","targetType":"SONG",
             "device":"p","targetId":"s"})",
         std::nullopt},
        {"addSyncTarget without targetType",
         R"({"id":"e","deviceId":"d","at":5,"type":"addSyncTarget","targetId":"s"})", std::nullopt},
        {"replaceAutoPlaylist without trackIds",
         R"({"id":"e","deviceId":"d","at":5,"type":"replaceAutoPlaylist","playlistId":"auto_x"})",
         std::nullopt},
        {"unknown kind with a track lacking durationMs",
         R"({"id":"e","deviceId":"d","at":5,"type":"setRating",
             "track":{"title":"t","artist":"a","album":"b","albumId":"c","artistId":"r"}})",
         std::nullopt},
        {"track of another type", R"({"id":"e","deviceId":"d","at":5,"type":"x","track":"t"})",
         std::nullopt},
        {"tracks entry incomplete",
         R"({"id":"e","deviceId":"d","at":5,"type":"replaceAutoPlaylist","playlistId":"auto_x",
             "trackIds":[],"tracks":{"s":{"title":"t"}}})",
         std::nullopt},
        {"arts value not a string",
         R"({"id":"e","deviceId":"d","at":5,"type":"replaceAutoPlaylist","playlistId":"auto_x",
             "trackIds":[],"arts":{"a":1}})",
         std::nullopt},
        {"tracks as an array",
         R"({"id":"e","deviceId":"d","at":5,"type":"replaceAutoPlaylist","playlistId":"auto_x",
             "trackIds":[],"tracks":[]})",
         std::nullopt},
        {"trackIds holding a number",
         R"({"id":"e","deviceId":"d","at":5,"type":"reorderPlaylist","playlistId":"p",
             "trackIds":["a",2]})",
         std::nullopt},
        {"missing id", R"({"deviceId":"d","at":5,"type":"x"})", std::nullopt},
        {"null deviceId", R"({"id":"e","deviceId":null,"at":5,"type":"x"})", std::nullopt},
        {"missing type", R"({"id":"e","deviceId":"d","at":5})", std::nullopt},
        {"type not a string", R"({"id":"e","deviceId":"d","at":5,"type":3})", std::nullopt},
        {"at past the 64-bit range",
         R"({"id":"e","deviceId":"d","at":9223372036854775808,"type":"x"})", std::nullopt},
        {"at past even unsigned 64 bits",
         R"({"id":"e","deviceId":"d","at":18446744073709551616,"type":"x"})", std::nullopt},
        {"at with a fraction", R"({"id":"e","deviceId":"d","at":5.5,"type":"x"})", std::nullopt},
        {"at with an exponent", R"({"id":"e","deviceId":"d","at":1e3,"type":"x"})", std::nullopt},
        {"at as text", R"({"id":"e","deviceId":"d","at":"5","type":"x"})", std::nullopt},
        {"on as a number",
         R"({"id":"e","deviceId":"d","at":5,"type":"favorite","songId":"s","on":1})", std::nullopt},
        {"bitrate with a fraction",
         R"({"id":"e","deviceId":"d","at":5,"type":"setConversion","device":"p",
             "convertLossless":false,"bitrate":256.0})",
         std::nullopt},
        {"an array", R"([{"id":"e","deviceId":"d","at":5,"type":"x"}])", std::nullopt},
        {"not JSON", R"({"id":"e",)", std::nullopt},
        {"trailing garbage", R"({"id":"e","deviceId":"d","at":5,"type":"x"} x)", std::nullopt},
        {"empty text", "", std::nullopt},
        // Read with U+FFFD: a reader of ids refuses it there, a name keeps it.
        {"invalid UTF-8", "{\"id\":\"\xff\",\"deviceId\":\"d\",\"at\":5,\"type\":\"x\"}",
         Edit{"\xEF\xBF\xBD", "d", 5, {Edit::Unknown{"x"}}, std::nullopt}},
        {"a lone surrogate", R"({"id":"e","deviceId":"d","at":5,"type":"x\udc89"})",
         Edit{"e", "d", 5, {Edit::Unknown{"x\xEF\xBF\xBD"}}, std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.expected) {
            Edit decoded;
            ASSERT_NO_THROW(decoded = libraryEditFromJsonText(row.text));
            EXPECT_EQ(decoded, *row.expected);
        } else {
            // A refusal has to be this one error type, so that a caller can catch it without
            // knowing the JSON library's own exceptions.
            EXPECT_THROW((void)libraryEditFromJsonText(row.text), LibraryEditJsonError);
        }
    }
}

TEST(LibraryEditJson, UnknownKindWritesOnlyCommonKeysAndItsName) {
    // The type is a known name on purpose: the writer goes by the Unknown value the edit holds,
    // and not by its name, so it adds no target keys.
    Edit edit{"e", "d", 5, {Edit::Unknown{"setSyncTarget"}}, std::nullopt};
    EXPECT_EQ(toJsonText(edit), R"({"id":"e","deviceId":"d","at":5,"type":"setSyncTarget"})");
}

TEST(LibraryEditJson, WritesTextThatIsNotUtf8AsReplacementCharacters) {
    // Titles come from file tags; a broken one must not stop the edit from being written.
    Edit edit{"e",
              "mac",
              5,
              {Edit::Favorite{"s", true}},
              Edit::TrackInfo{"bad \xff title", "", "", "", "", 0, std::nullopt}};
    std::string text;
    // The JSON library's dump throws on bytes that are not UTF-8 unless told otherwise. Here the
    // byte FF comes out as U+FFFD, the three bytes EF BF BD, and the rest of the title is kept.
    ASSERT_NO_THROW(text = toJsonText(edit));
    EXPECT_EQ(libraryEditFromJsonText(text).track->title, "bad \xEF\xBF\xBD title");
}

TEST(LibraryEditJson, BatchFailsAsAWholeOnOneUnreadableEdit) {
    const Edit first{"e1", "d", 1, {Edit::ArchivePlaylist{"p"}}, std::nullopt};
    const Edit second{"e2", "d", 2, {Edit::Unknown{"later"}}, std::nullopt};
    const LibraryEditBatch batch{{first, second}};
    EXPECT_EQ(libraryEditBatchFromJsonText(toJsonText(batch)), batch);
    // An empty list is a valid batch, unlike a list that is missing or null.
    EXPECT_EQ(libraryEditBatchFromJsonText(R"({"edits":[]})"), LibraryEditBatch{});

    // In the first text the second edit has no playlistId, and the good edit before it is lost
    // too. In the others "edits" is not an array, or there is no object to hold it.
    const char* refused[] = {
        R"({"edits":[{"id":"e1","deviceId":"d","at":1,"type":"archivePlaylist","playlistId":"p"},
                     {"id":"e2","deviceId":"d","at":1,"type":"archivePlaylist"}]})",
        R"({"edits":null})",
        R"({"edits":{}})",
        R"({})",
        R"([])",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)libraryEditBatchFromJsonText(text), LibraryEditJsonError);
    }
}

// An upload's reader builds the edits that fit its values, in order, and leaves the rest
// unread; within the bound it reads exactly what the batch reader reads.
TEST(LibraryEditJson, BatchStartReadsTheEditsThatFitAndLeavesTheRest) {
    using Reading = LibraryEditBatchStart::Reading;
    constexpr Reading W = Reading::Whole;
    constexpr Reading P = Reading::PastValues;
    const Edit first{"e1", "d", 1, {Edit::ArchivePlaylist{"p"}}, std::nullopt};
    const Edit second{"e2", "d", 2, {Edit::Unknown{"later"}}, std::nullopt};
    const std::string whole = toJsonText(LibraryEditBatch{{first, second}});
    // With room for 1000 values nothing is left over, so both batch readers must agree, on an
    // empty list as well.
    for (const std::string& text : {whole, std::string(R"({"edits":[]})")}) {
        SCOPED_TRACE(text);
        const LibraryEditBatchStart start = libraryEditBatchStartFromJsonText(text, 1'000);
        EXPECT_EQ(start.edits, libraryEditBatchFromJsonText(text).edits);
        EXPECT_EQ(start.readings, std::vector<Reading>(start.edits.size(), Reading::Whole));
        EXPECT_EQ(start.leftOver, 0u);
    }

    // Six values an archive, seventeen the reorder of ten songs.
    const std::string archive1 =
        R"({"id":"e1","deviceId":"d","at":1,"type":"archivePlaylist","playlistId":"p"})";
    const std::string archive3 =
        R"({"id":"e3","deviceId":"d","at":3,"type":"archivePlaylist","playlistId":"p"})";
    // Its id and type after its songs, as any writer may put them.
    const std::string reorder2 =
        R"({"trackIds":["a","b","c","d","e","f","g","h","i","j"],"deviceId":"d","at":2,)"
        R"("playlistId":"p","id":"e2","type":"reorderPlaylist"})";
    // The object, the list and each plain value count as one, and keys do not. An archive is 1 + 5
    // = 6; the reorder is 1 for the object, 1 for the list, 10 songs and 5 other fields, 17. The
    // three together make 29.
    const std::string three = R"({"edits":[)" + archive1 + "," + reorder2 + "," + archive3 + "]}";
    const Edit third{"e3", "d", 3, {Edit::ArchivePlaylist{"p"}}, std::nullopt};
    const Edit reorder{
        "e2",
        "d",
        2,
        {Edit::ReorderPlaylist{"p", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}},
        std::nullopt};
    // What remains of an edit past the bound: its id and its type's name, with the device id empty
    // and the time 0. Both stand after the songs in the text, so the reader must pass over the
    // songs to reach them.
    const Edit reorderId{"e2", "", 0, {Edit::Unknown{"reorderPlaylist"}}, std::nullopt};
    const Edit noId{"", "", 0, {Edit::Unknown{""}}, std::nullopt};
    struct Row {
        const char* what;
        std::string text;
        size_t maxValues;
        std::vector<Edit> edits;
        std::vector<Reading> readings;
        size_t leftOver;
    };
    // An edit that does not fit the room left, but would fit the bound alone, waits together with
    // all after it. At 22 the first takes 6 and the reorder would bring it to 23, so two wait. At
    // 16 the reorder's 17 cannot fit any upload of this size, so it is kept by its id and the
    // third is still read. At 6 the first leaves no room: the reorder is again kept by its id, and
    // the third waits because its 6 would fit next time.
    const Row rows[] = {
        {"all fit", three, 29, {first, reorder, third}, {W, W, W}, 0},
        {"the third waits", three, 28, {first, reorder}, {W, W}, 1},
        {"the reorder fits an upload of its own: it and all after it wait",
         three,
         22,
         {first},
         {W},
         2},
        {"the reorder alone is past the bound: only its id, and the next edit is read",
         three,
         16,
         {first, reorderId, third},
         {W, P, W},
         0},
        {"a bound below every edit", three, 5, {}, {}, 0},
        {"the first edit fills the bound: the reorder is past it from its first value",
         three,
         6,
         {first, reorderId},
         {W, P},
         1},
        {"a malformed edit left over is not looked into",
         R"({"edits":[)" + archive1 + R"(,{"id":7}]})",
         6,
         {first},
         {W},
         1},
        {"the last edits of the object count",
         R"({"edits":[)" + archive1 + R"(],"edits":[)" + archive3 + "]}",
         6,
         {third},
         {W},
         0},
        {"an edit whose id is no string stands alone, naming none",
         R"({"edits":[{"id":7},)" + archive1 + "]}",
         100,
         {noId, first},
         {Reading::NoId, W},
         0},
        {"an edit past the bound that names no id",
         R"({"edits":[{"type":"reorderPlaylist","trackIds":["a","b","c","d","e","f","g"]}]})",
         6,
         {Edit{"", "", 0, {Edit::Unknown{"reorderPlaylist"}}, std::nullopt}},
         {Reading::NoId},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LibraryEditBatchStart start;
        ASSERT_NO_THROW(start = libraryEditBatchStartFromJsonText(row.text, row.maxValues))
            << row.text;
        // The row's own lists are empty, so this case is checked here and skips the comparisons
        // below.
        if (row.maxValues == 5) {
            // Each edit alone holds more than five: each is read for its id alone.
            ASSERT_EQ(start.edits.size(), 3u);
            EXPECT_EQ(start.readings, std::vector<Reading>(3, P));
            EXPECT_EQ(start.edits[0].id, "e1");
            EXPECT_EQ(start.edits[2].id, "e3");
            continue;
        }
        EXPECT_EQ(start.edits, row.edits);
        EXPECT_EQ(start.readings, row.readings);
        EXPECT_EQ(start.leftOver, row.leftOver);
    }

    // Wraps the number in 64 arrays, which the edits list and the outer object take deeper still.
    std::string deep = "0";
    for (int i = 0; i < 64; ++i)
        deep = "[" + deep + "]";
    // With a bound of 6 the first archive uses up all the room, so the faults in the first three
    // texts come after the last edit that is read. They are refused all the same: what is left
    // over must still be JSON to its end and not nested too deeply.
    const std::string refused[] = {
        R"({"edits":[)" + archive1 + "," + archive3 + R"(]},)",
        R"({"edits":[)" + archive1 + "," + archive3 + ",",
        R"({"edits":[)" + archive1 + "," + deep + "]}",
        R"({"edits":null})",
        R"({"edits":{}})",
        R"({})",
        R"([])",
        "\"edits\"",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)libraryEditBatchStartFromJsonText(text, 6), LibraryEditJsonError);
    }
}

// A batch is read edit by edit: one whose own fields cannot be read is kept by its id for its
// reader to settle, the edits around it are read whole, and text a string cannot carry (a name
// cut inside an emoji, bytes never decoded) is read with U+FFFD.
TEST(LibraryEditJson, EachEditOfABatchStandsAlone) {
    using Reading = LibraryEditBatchStart::Reading;
    // Put after each row's edit to show that the reader finds its place again behind one it could
    // not read.
    const std::string good =
        R"({"id":"g","deviceId":"d","at":2,"type":"favorite","songId":"s","on":false})";
    const Edit goodEdit{"g", "d", 2, {Edit::Favorite{"s", false}}, std::nullopt};
    // Even the type's name is dropped for an unreadable edit, unlike one past the bound, which
    // keeps it.
    const Edit unread{"b", "", 0, {Edit::Unknown{""}}, std::nullopt};
    const auto playlist = [](const char* name) {
        return Edit{"b", "d", 1, {Edit::CreatePlaylist{"p", name}}, std::nullopt};
    };
    struct Row {
        const char* what;
        std::string edit;
        Reading reading;
        Edit read;
    };
    // Wrong values in an edit's own fields make it Unreadable but leave its id, and something that
    // is no object has no id to keep. Broken text is milder and the edit counts as whole: half of
    // a surrogate pair becomes one U+FFFD, and in the last row the bytes C3 and FF become one
    // each, with the space between them kept.
    const Row rows[] = {
        {"on as text",
         R"({"id":"b","deviceId":"d","at":1,"type":"favorite","songId":"s","on":"yes"})",
         Reading::Unreadable, unread},
        {"at written with a fraction",
         R"({"id":"b","deviceId":"d","at":1767225600000.0,"type":"favorite","songId":"s",)"
         R"("on":true})",
         Reading::Unreadable, unread},
        {"a track with only a title",
         R"({"id":"b","deviceId":"d","at":1,"type":"favorite","songId":"s","on":true,)"
         R"("track":{"title":"T"}})",
         Reading::Unreadable, unread},
        {"no object", "5", Reading::NoId, Edit{"", "", 0, {Edit::Unknown{""}}, std::nullopt}},
        {"a name cut inside an emoji",
         R"({"id":"b","deviceId":"d","at":1,"type":"createPlaylist","playlistId":"p",)"
         R"("name":"Half \ud83c"})",
         Reading::Whole, playlist("Half \xEF\xBF\xBD")},
        {"a name of bytes that are not UTF-8",
         "{\"id\":\"b\",\"deviceId\":\"d\",\"at\":1,\"type\":\"createPlaylist\","
         "\"playlistId\":\"p\",\"name\":\"Caf\xC3 \xFF\"}",
         Reading::Whole, playlist("Caf\xEF\xBF\xBD \xEF\xBF\xBD")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string text = R"({"edits":[)" + row.edit + "," + good + "]}";
        LibraryEditBatchStart start;
        ASSERT_NO_THROW(start = libraryEditBatchStartFromJsonText(text, 1'000));
        EXPECT_EQ(start.edits, (std::vector<Edit>{row.read, goodEdit}));
        EXPECT_EQ(start.readings, (std::vector<Reading>{row.reading, Reading::Whole}));
        // Problems run parallel to the edits, one text for each, and the text is empty when the
        // edit was read whole. The size is asserted because the next line reads the first entry.
        ASSERT_EQ(start.problems.size(), 2u);
        EXPECT_EQ(start.problems[0].empty(), row.reading == Reading::Whole) << start.problems[0];
    }

    // A reader that keeps no track reads the edit without one, whatever its shape.
    const std::string titleOnly =
        R"({"edits":[{"id":"b","deviceId":"d","at":1,"type":"favorite","songId":"s","on":true,)"
        R"("track":{"title":"T"}}]})";
    // The same incomplete track makes the edit Unreadable in the table above. With this option the
    // track is passed over without being checked, so the edit is whole and holds no track.
    const auto withoutTracks =
        libraryEditBatchStartFromJsonText(titleOnly, 1'000, {.withoutTracks = true});
    EXPECT_EQ(withoutTracks.edits,
              (std::vector<Edit>{{"b", "d", 1, {Edit::Favorite{"s", true}}, std::nullopt}}));
    EXPECT_EQ(withoutTracks.readings, std::vector<Reading>{Reading::Whole});
}

// The head of a longer batch: the edit the cut ends waits for the next upload, unless it is
// the first, which no upload could hold whole; text that is not JSON before the cut is
// refused all the same.
TEST(LibraryEditJson, ABatchCutShortEndsAtItsLastWholeEdit) {
    using Reading = LibraryEditBatchStart::Reading;
    const std::string archive1 =
        R"({"id":"e1","deviceId":"d","at":1,"type":"archivePlaylist","playlistId":"p"})";
    const std::string archive2 =
        R"({"id":"e2","deviceId":"d","at":2,"type":"archivePlaylist","playlistId":"p"})";
    const std::string whole = R"({"edits":[)" + archive1 + "," + archive2 + "]}";
    const Edit first{"e1", "d", 1, {Edit::ArchivePlaylist{"p"}}, std::nullopt};
    const BatchStartOptions cut{.cut = true};
    // The two edits hold 12 values, far below 100, so it is the cut and not the bound that ends
    // the reading.
    const auto read = [&](const std::string& text) {
        return libraryEditBatchStartFromJsonText(text, 100, cut);
    };

    // Ends after the "e" of "e2", inside the second edit's id. That edit has begun, so it counts
    // as left over.
    const std::string inSecond = whole.substr(0, whole.find("e2") + 1);
    EXPECT_EQ(read(inSecond).edits, std::vector<Edit>{first});
    EXPECT_EQ(read(inSecond).leftOver, 1u);
    EXPECT_THROW((void)libraryEditBatchStartFromJsonText(inSecond, 100), LibraryEditJsonError)
        << "a text that is not cut ends as JSON or is refused";
    // The two places are just after the comma and just before it. No second edit has begun at
    // either, so nothing counts as left over.
    for (size_t at : {whole.find(archive2), whole.find(archive2) - 1}) {
        SCOPED_TRACE(at);
        const auto between = read(whole.substr(0, at));
        EXPECT_EQ(between.edits, std::vector<Edit>{first});
        EXPECT_EQ(between.leftOver, 0u);
    }
    EXPECT_EQ(read(whole.substr(0, whole.size() - 1)).edits.size(), 2u) << "cut after the edits";
    // Cut inside a character, escaped or not: the edit waits like any other.
    for (const std::string& tail : {std::string(R"({"id":"e2","name":"Half \ud83c)"),
                                    std::string("{\"id\":\"e2\",\"name\":\"Half \xF0\x9F")}) {
        SCOPED_TRACE(tail);
        const auto text = R"({"edits":[)" + archive1 + "," + tail;
        EXPECT_EQ(read(text).edits, std::vector<Edit>{first});
    }

    // Ends just after the id and its comma. The cut falls in the first edit, and waiting would
    // bring the same text again, so it is reported by its id as past the bound.
    const auto alone = read(whole.substr(0, whole.find("e1") + 4));
    ASSERT_EQ(alone.edits.size(), 1u);
    EXPECT_EQ(alone.edits[0].id, "e1");
    EXPECT_EQ(alone.readings, std::vector<Reading>{Reading::PastValues});
    // Cut inside the key itself, so there is no id to report.
    EXPECT_EQ(read(R"({"edits":[{"id)").readings, std::vector<Reading>{Reading::NoId});

    // A cut excuses a missing end and nothing else: a stray letter before an edit, an object with
    // another key in place of "edits", and an array at the top are still refused.
    for (const std::string& refused : {R"({"edits":[)" + archive1 + R"(,x{"id":"e2")",
                                       R"({"other":[)" + archive1, std::string("[")}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW((void)read(refused), LibraryEditJsonError);
    }
}

TEST(LibraryEditJson, ReceiptRoundTripsAndNeedsItsList) {
    const LibraryEditReceipt receipt{{"e1", "e2"}};
    EXPECT_EQ(toJsonText(receipt), R"({"done":["e1","e2"]})");
    EXPECT_EQ(libraryEditReceiptFromJsonText(toJsonText(receipt)), receipt);
    // The list is required and must hold strings alone. One number among the ids refuses the whole
    // receipt, so a reader does not take part of a list for all of it.
    for (const char* text : {R"({})", R"({"done":null})", R"({"done":["e1",2]})", R"("done")"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)libraryEditReceiptFromJsonText(text), LibraryEditJsonError);
    }
}

} // namespace
} // namespace vorrata
