/*
 * Checks the JSON form of the sync messages in both directions, through decodeSyncMessage and
 * encodeSyncMessage and the readers of single records. Fixtures from a file cover the round trip,
 * and tables in the tests cover the edges. Reading is lenient in some places: a bad cursor string
 * becomes 0, an unknown type becomes Unknown, and a missing key with a default takes it. Elsewhere
 * it is strict, and a missing required key or a value of the wrong kind throws SyncDecodeError.
 */
#include "sync/SyncDecodeError.h"
#include "sync/SyncMessage.h"
#include "sync/SyncRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using M = SyncMessage;
using nlohmann::json;
using nlohmann::ordered_json;

// ordered_json keeps the keys as the file has them, where plain json would sort them, and the
// comparison of whole texts depends on that order. If the file cannot be read, parse throws, so
// the test fails instead of passing over an empty list.
std::vector<ordered_json> fixtureMessages() {
    std::ifstream in(VORRATA_SYNC_FIXTURES "/messages.json");
    return ordered_json::parse(in).get<std::vector<ordered_json>>();
}

TEST(SyncCodec, EveryFixtureReadsAndWritesBackInTheSameKeyOrder) {
    std::set<std::string> types;
    for (const auto& fixture : fixtureMessages()) {
        SCOPED_TRACE(fixture.dump());
        const auto message = decodeSyncMessage(fixture.dump());
        types.insert(std::string(message.typeName()));
        EXPECT_EQ(message.typeName(), fixture["type"].get<std::string>());
        // Comparing the whole text catches a changed key order as well as keys that were lost or
        // added on the way.
        EXPECT_EQ(encodeSyncMessage(message), fixture.dump());
        EXPECT_EQ(decodeSyncMessage(encodeSyncMessage(message)), message);
    }
    // The set counts each type once however many fixtures it has. The number is compared exactly,
    // so a fixture of a further type needs it raised.
    EXPECT_EQ(types.size(), 20U) << "one fixture per case at least";
}

// A cursor may have one sign and then needs ASCII digits to the end of the text, with a value that
// fits int64_t. Anything else reads as 0 and is not an error: "007" gives 7, but
// 9223372036854775808, one above the maximum, gives 0 and is not cut down to the maximum.
TEST(SyncCodec, CursorsReadByTheDecimalRuleAndNeverFail) {
    const struct {
        std::string text;
        int64_t value;
    } cases[] = {
        {"123", 123},
        {"+17", 17},
        {"-5", -5},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"abc", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"1e3", 0},
        {"1.0", 0},
        {"\xd9\xa5", 0}, // ARABIC-INDIC DIGIT FIVE
        {"12a", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCursor(c.text), c.value);
        for (const char* type : {"FetchHistory", "FetchRecency", "FetchWishlist", "EditsSince"}) {
            // The same rule holds under a different key for each request: cursor, after, or since
            // for the two that remain.
            const char* key = std::string(type) == "FetchHistory" ? "cursor"
                              : std::string(type) == "EditsSince" ? "after"
                                                                  : "since";
            // Goes through the message and back, so the text comes out in plain form: "+17" is
            // read as 17 and written as "17".
            const auto message = decodeSyncMessage(json{{"type", type}, {key, c.text}}.dump());
            EXPECT_EQ(toJson(message)[key], std::to_string(c.value)) << type;
        }
    }
}

TEST(SyncCodec, CursorsAreWrittenAsPlainDecimalStrings) {
    EXPECT_EQ(encodeSyncMessage({M::FetchWishlist{0}}), R"({"type":"FetchWishlist","since":"0"})");
    EXPECT_EQ(encodeSyncMessage({M::EditsSince{-1}}), R"({"type":"EditsSince","after":"-1"})");
    EXPECT_EQ(encodeSyncMessage({M::FetchHistory{42}}), R"({"type":"FetchHistory","cursor":"42"})");
    // Unlike the cursors, serverSeq is a JSON number, and it is written even when it is 0.
    EXPECT_EQ(encodeSyncMessage({M::WishlistRemove{"w", 0}}),
              R"({"type":"WishlistRemove","id":"w","serverSeq":0})");
    EXPECT_EQ(encodeSyncMessage({M::Unknown{}}), R"({"type":"Unknown"})");
    // Pause is written without a position, since only a seek has a use for one.
    EXPECT_EQ(encodeSyncMessage({M::RemoteCommand{"P", PlayerCommandDto::pause()}}),
              R"({"type":"RemoteCommand","targetDeviceId":"P","command":{"type":"Pause"}})");
}

// A key with a default may be absent or null with the same result. Required keys such as sessionId
// have no default, so every input here still names them.
TEST(SyncCodec, MissingOrNullDefaultedKeysTakeTheirDefaults) {
    PlaybackSessionDto session;
    session.sessionId = "S";
    EXPECT_EQ(playbackSessionDtoFromJson(json::parse(R"({"sessionId":"S"})")), session);
    // The result equals the plain default session although repeatMode says ALL: the key that is
    // read is repeat, as the next check shows, and repeatMode is ignored like any unknown key.
    EXPECT_EQ(playbackSessionDtoFromJson(
                  json::parse(R"({"sessionId":"S","index":null,"repeatMode":"ALL","queue":null})")),
              session);
    EXPECT_EQ(
        playbackSessionDtoFromJson(json::parse(R"({"sessionId":"S","repeat":"ALL"})")).repeatMode,
        "ALL");
    // Writing spells the defaults out, but leaves out keys that have no value, such as queue,
    // instead of writing null.
    EXPECT_EQ(toJson(session).dump(),
              R"({"sessionId":"S","index":0,"contextType":"NONE","shuffle":false,)"
              R"("repeat":"OFF","positionMs":0,"isPlaying":false,"timestamp":0})");

    EXPECT_EQ(
        playEventDtoFromJson(json::parse(R"({"eventId":"e","songId":"s","sourceDeviceId":"d"})")),
        (PlayEventDto{"e", "s", {}, {}, {}, 0, "d"}));
    EXPECT_EQ(playEventRecordFromJson(json::parse(
                  R"({"eventId":"e","songId":"s","sourceDeviceId":"d","playedAt":null})")),
              (PlayEventRecord{"e", "s", {}, {}, {}, 0, "d", 0}));
    EXPECT_EQ(recencyEntryFromJson(json::parse(R"({"entityType":"SONG","entityId":"s"})")),
              (RecencyEntry{"SONG", "s", 0, 0}));
    EXPECT_EQ(
        wishlistEntryFromJson(json::parse(R"({"id":"w","source":"x","title":"t","artist":"a"})")),
        (WishlistEntry{"w", "x", "t", "a", {}, {}, 0, 0}));
    EXPECT_EQ(decodeSyncMessage(R"({"type":"WishlistRemove","id":"w","serverSeq":null})"),
              (M{M::WishlistRemove{"w", 0}}));
    EXPECT_EQ(decodeSyncMessage(R"({"type":"WishlistRemove","id":"w"})"),
              (M{M::WishlistRemove{"w", 0}}));
    EXPECT_EQ(playerCommandDtoFromJson(json::parse(R"({"type":"SeekTo"})")),
              PlayerCommandDto::seekTo(0));
    // The position of a command other than SeekTo is not even checked for its kind, so the string
    // "x" does no harm here.
    EXPECT_EQ(playerCommandDtoFromJson(json::parse(R"({"type":"Pause","positionMs":"x"})")),
              PlayerCommandDto::pause());
}

// The type must match exactly: "heartbeat" in lower case and "HistorySync " with a trailing space
// are both unknown. The other keys of an unknown message are not looked at, so the number under
// events raises no error.
TEST(SyncCodec, UnknownTypesReadAsUnknownWhateverElseTheyHold) {
    for (const char* text : {R"({"type":"Ping"})", R"({"type":"heartbeat","deviceId":"a"})",
                             R"({"type":"Unknown","deviceId":5})", R"({"type":""})",
                             R"({"type":"HistorySync ","events":7})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeSyncMessage(text), M{M::Unknown{}});
    }
    // Extra keys in a known message are ignored too, even one that another message type uses.
    EXPECT_EQ(decodeSyncMessage(R"({"type":"Heartbeat","deviceId":"a","cursor":"1"})"),
              (M{M::Heartbeat{"a"}}));
    // Text a string cannot carry costs only what cannot be read of it.
    EXPECT_EQ(decodeSyncMessage("{\"type\":\"Heartbeat\",\"deviceId\":\"\xff\"}"),
              (M{M::Heartbeat{"\xEF\xBF\xBD"}}));
    EXPECT_EQ(decodeSyncMessage(R"({"type":"Error","code":"c","message":"m","extra":1})"),
              (M{M::Error{"c", "m"}}));
}

TEST(SyncCodec, MalformedInputFailsWithTheDecodeErrorNamingTheKey) {
    // Numbers are read strictly: serverSeq refuses "5", 5.0 and 9223372036854775808, while a
    // cursor string beyond the range reads as 0. A cursor must still be present and a string, so
    // the number 123 fails. One bad element in a list of events, devices or items fails the whole
    // message.
    const struct {
        const char* text;
        // Text that the error message must contain. An empty one is found in any message, so those
        // rows check only the type of the exception.
        const char* names;
    } cases[] = {
        {R"([])", "object"},
        {R"("FetchHistory")", "object"},
        {R"({"type":"Heartbeat","deviceId":"a")", ""},
        {R"({})", "type"},
        {R"({"type":null})", "type"},
        {R"({"type":5})", "type"},
        {R"({"type":"FetchHistory","cursor":123})", "cursor"},
        {R"({"type":"FetchHistory"})", "cursor"},
        {R"({"type":"Error","code":"c"})", "message"},
        {R"({"type":"WishlistRemove","id":"w","serverSeq":"5"})", "serverSeq"},
        {R"({"type":"WishlistRemove","id":"w","serverSeq":5.0})", "serverSeq"},
        {R"({"type":"WishlistRemove","id":"w","serverSeq":5.5})", "serverSeq"},
        {R"({"type":"WishlistRemove","id":"w","serverSeq":9223372036854775808})", "serverSeq"},
        {R"({"type":"HistorySync"})", "events"},
        {R"({"type":"HistorySync","events":{}})", "events"},
        {R"({"type":"HistorySync","events":[{"eventId":"e","sourceDeviceId":"d"}]})", "songId"},
        {R"({"type":"HistorySync","events":[{"eventId":"e","songId":"s","sourceDeviceId":"d",)"
         R"("serverSeq":"1"}]})",
         "serverSeq"},
        {R"({"type":"HistorySync","events":[{"eventId":"e","songId":"s","sourceDeviceId":"d",)"
         R"("title":7}]})",
         "title"},
        {R"({"type":"RemoteCommandReceived","command":{"type":"Stop"}})",
         "Unknown PlayerCommand type"},
        {R"({"type":"RemoteCommandReceived","command":{"type":"pause"}})",
         "Unknown PlayerCommand type"},
        {R"({"type":"RemoteCommandReceived","command":{"type":"SeekTo","positionMs":1.5}})",
         "positionMs"},
        {R"({"type":"DeviceList","devices":[{"deviceId":"a","deviceName":"b"}]})", "platform"},
        {R"({"type":"WishlistSync","items":[{"id":"w","source":"x","title":"t"}]})", "artist"},
        {R"({"type":"SessionSync","sourceDeviceId":"P","session":{"sessionId":"S","index":"1"}})",
         "index"},
        {R"({"type":"SessionUpdate","session":{"sessionId":"S","shuffle":1}})", "shuffle"},
        {R"({"type":"SessionUpdate","session":{"sessionId":"S","queue":["a",1]}})", "queue"},
        {R"({"type":"PushEdits","edits":[{"id":"e"}]})", ""},
        {R"({"type":"EditsSync","edits":[{"fromDeviceId":"P","edit":null}]})", "seq"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Caught by hand so that the message can be looked at. An exception of another type, such
        // as one from the JSON library, is not caught here and fails the test.
        try {
            (void)decodeSyncMessage(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const SyncDecodeError& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(c.names));
        }
    }
}

// An edit that cannot be read, here the number 5, does not fail the message. It is replaced by one
// whose id is built from its sequence number, so seq 3 gives "malformed:3". This is why a missing
// seq is an error in the table above: without it there is no id to build.
TEST(SyncCodec, AMalformedRelayedEditKeepsItsPlaceAsAPlaceholder) {
    const auto message = decodeSyncMessage(
        R"({"type":"EditsSync","edits":[{"seq":3,"fromDeviceId":"P","edit":5}]})");
    ASSERT_NE(message.as<M::EditsSync>(), nullptr);
    ASSERT_EQ(message.as<M::EditsSync>()->edits.size(), 1U);
    EXPECT_EQ(message.as<M::EditsSync>()->edits[0].edit.id, "malformed:3");
}

// Two messages are equal only if both the case and the payload agree, so FetchRecency{1} differs
// from FetchWishlist{1} although both hold the same number. Ping and Unknown are equal after
// decoding because the type name that was read is not kept.
TEST(SyncCodec, EqualityComparesCaseAndEveryPayloadValue) {
    const struct {
        M a;
        M b;
        bool equal;
    } cases[] = {
        {{M::Heartbeat{"a"}}, {M::Heartbeat{"a"}}, true},
        {{M::Heartbeat{"a"}}, {M::Heartbeat{"b"}}, false},
        {{M::Heartbeat{"a"}}, {M::DeviceConnect{"a", "", ""}}, false},
        {{M::WishlistRemove{"w", 0}}, {M::WishlistRemove{"w", 5}}, false},
        {{M::FetchRecency{1}}, {M::FetchWishlist{1}}, false},
        {{M::RemoteCommandReceived{PlayerCommandDto::seekTo(5)}},
         {M::RemoteCommandReceived{PlayerCommandDto::seekTo(6)}},
         false},
        {{M::RemoteCommandReceived{PlayerCommandDto::pause()}},
         {M::RemoteCommandReceived{PlayerCommandDto::pause()}},
         true},
        {{M::RemoteCommandReceived{PlayerCommandDto::pause()}},
         {M::RemoteCommandReceived{{PlayerCommandDto::Type::Play, 0}}},
         false},
        {{M::HistorySync{}}, {M::HistorySync{{PlayEventRecord{}}}}, false},
        {decodeSyncMessage(R"({"type":"Ping"})"), decodeSyncMessage(R"({"type":"Unknown"})"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(encodeSyncMessage(c.a) + " vs " + encodeSyncMessage(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
    }
    // Positions beside other commands carry no meaning.
    EXPECT_EQ(PlayerCommandDto::pause(), (PlayerCommandDto{PlayerCommandDto::Type::Pause, 9}));
}

} // namespace
} // namespace vorrata
