/*
 * Checks the JSON form of lyrics payloads, which are both written and read, and of LRCLIB records,
 * which are only read here. Encoding must match fixed strings and also a reference built with
 * nlohmann::json. Decoding is all or nothing: a missing key, a wrong type, broken UTF-8 or input
 * beyond the size bounds yields no value rather than a partial one. The last tests set those
 * bounds against large but genuine answers.
 */
#include "lyrics_text/LyricsJson.h"

#include "lyrics_text/LyricsVersion.h"

#include "OversizedJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vorrata {
namespace {

LyricsPayload payloadOf(LyricsStatus status, std::optional<std::string> synced,
                        std::optional<std::string> plain) {
    // The version has to be made before the return statement moves the texts out; afterwards both
    // would be left in a moved-from state.
    auto version = LyricsVersion::make(synced, plain);
    return {status, std::move(synced), std::move(plain), std::move(version)};
}

TEST(LyricsPayloadJson, EncodesInKeyOrderAndLeavesAbsentTextsOut) {
    const std::nullopt_t none = std::nullopt;
    // Each row holds the exact bytes expected, so key order counts: status, synced, plain,
    // version. An absent text has no key at all, not a null.
    const struct {
        LyricsPayload payload;
        std::string json;
    } rows[] = {
        {payloadOf(LyricsStatus::None, none, none),
         R"({"status":"none","version":"af63d24c8601db8e"})"},
        {payloadOf(LyricsStatus::Found, "abc", none),
         R"({"status":"found","synced":"abc","version":"fc17c483ee0763bc"})"},
        {payloadOf(LyricsStatus::Found, none, "abc"),
         R"({"status":"found","plain":"abc","version":"b63a1b308d38cbaa"})"},
        {payloadOf(LyricsStatus::Found, "[00:01.00]a\n", "a \"b\""),
         R"({"status":"found","synced":"[00:01.00]a\n","plain":"a \"b\"","version":")" +
             LyricsVersion::make("[00:01.00]a\n", "a \"b\"") + R"("})"},
        {payloadOf(LyricsStatus::Instrumental, "", none),
         R"({"status":"instrumental","synced":"","version":"af63d24c8601db8e"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(LyricsJson::encode(row.payload), row.json);
        // The same string must decode to an equal payload, so nothing is lost in either direction.
        EXPECT_EQ(LyricsJson::decodePayload(row.json), row.payload);
    }
}

TEST(LyricsPayloadJson, EncodesBrokenUtf8WithoutFailing) {
    // The byte FF can occur nowhere in UTF-8. It comes out as EF BF BD, the encoding of U+FFFD,
    // and the letter before it is kept.
    const auto json = LyricsJson::encode(payloadOf(LyricsStatus::Found, std::nullopt, "a\xff"));
    EXPECT_NE(json.find("\"plain\":\"a\xEF\xBF\xBD\""), std::string::npos) << json;
}

// Every kind of text comes out as the general JSON library writes it (replacing bad sequences
// with U+FFFD), whether or not the text takes the direct path.
TEST(LyricsPayloadJson, EncodesEveryTextAsTheJsonLibraryDoes) {
    // Collects the 32 control characters below 0x20, which JSON requires to be escaped; 0x7F is
    // added after them as a control character that JSON lets through unescaped.
    std::string controls;
    for (int c = 0; c < 0x20; ++c) {
        controls += static_cast<char>(c);
    }
    controls += "\x7F";
    // The texts mix valid input with each way UTF-8 can break: a stray continuation byte, a
    // sequence cut short, an overlong form, a surrogate and a code point past U+10FFFF. The text
    // with a NUL inside gives its length, 12, because a plain literal would end at the NUL.
    const std::string texts[] = {
        "",
        "plain words",
        "quote \" backslash \\ slash /",
        controls,
        std::string("nul \0 inside", 12),
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBE",
        "lone \x80 continuation",
        "cut at the end \xE2\x82",
        "cut before ASCII \xE2\x82z",
        "overlong \xC0\xAF",
        "surrogate \xED\xA0\x80",
        "beyond \xF4\x90\x80\x80 and \xF5",
        "\xFF",
    };
    // Builds the expected string with the library itself. ordered_json keeps keys in insertion
    // order, so the assignments must follow the encoder's order.
    auto reference = [](const LyricsPayload& payload) {
        nlohmann::ordered_json json;
        json["status"] = std::string(lyricsStatusText(payload.status));
        if (payload.synced) {
            json["synced"] = *payload.synced;
        }
        if (payload.plain) {
            json["plain"] = *payload.plain;
        }
        json["version"] = payload.version;
        // -1 asks for compact output and false leaves non-ASCII characters unescaped; the replace
        // handler writes U+FFFD where the default one would throw.
        return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    for (const std::string& text : texts) {
        // Puts the text into synced, plain and version in turn, so each of the three string fields
        // has its escaping checked.
        for (const LyricsPayload& payload :
             {LyricsPayload{LyricsStatus::Found, text, "ok", "v"},
              LyricsPayload{LyricsStatus::Found, std::nullopt, text, "v"},
              LyricsPayload{LyricsStatus::None, std::nullopt, std::nullopt, text}}) {
            EXPECT_EQ(LyricsJson::encode(payload), reference(payload))
                << testing::PrintToString(text);
        }
    }
}

TEST(LyricsPayloadJson, DecodesNullAsAbsentAndRefusesWhatIsNoPayload) {
    // The keys are in another order than the encoder writes, which decoding must accept.
    const auto decoded =
        LyricsJson::decodePayload(R"({"version":"v","plain":"p","synced":null,"status":"found"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->synced, std::nullopt);
    EXPECT_EQ(decoded->plain, "p");

    // Covers a status that is unknown to payloads or differs in case, required keys left out,
    // values of the wrong type, an array at the top level, an object never closed, and empty
    // input.
    for (const char* bad : {
             R"({"status":"notFound","version":"v"})",
             R"({"status":"Found","version":"v"})",
             R"({"version":"v"})",
             R"({"status":"found"})",
             R"({"status":"found","version":7})",
             R"({"status":"found","version":"v","plain":3})",
             R"({"status":"found","version":"v","synced":["a"]})",
             R"(["found"])",
             R"({"status":"found","version":"v")",
             "",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(LyricsJson::decodePayload(bad), std::nullopt);
    }
}

// The final brace closes the record itself; a later test cuts it off to append another key. The
// "extra" object stands for keys the decoder does not know.
constexpr const char* kFullRecord =
    R"({"id":3396226,"trackName":"I Want to Live","artistName":"Borislav Slavov",)"
    R"("albumName":"Baldur's Gate 3","duration":233,"instrumental":false,)"
    R"("plainLyrics":"I feel","syncedLyrics":"[00:17.12] I feel","extra":{"x":[1,2]}})";

TEST(LRCLIBRecordJson, DecodesEveryFieldAndIgnoresOtherKeys) {
    const auto record = LyricsJson::decodeRecord(kFullRecord);
    ASSERT_TRUE(record);
    // The duration is a whole number in the JSON and must still arrive as the double 233.0.
    EXPECT_EQ(*record,
              (LRCLIBRecord{3396226, "I Want to Live", "Borislav Slavov", "Baldur's Gate 3", 233.0,
                            false, "I feel", "[00:17.12] I feel"}));

    // albumName is null while both lyrics keys are missing; all three must come out as absent.
    const auto sparse = LyricsJson::decodeRecord(
        R"({"id":1,"trackName":"T","artistName":"A","albumName":null,"duration":181.5,)"
        R"("instrumental":true})");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(*sparse,
              (LRCLIBRecord{1, "T", "A", std::nullopt, 181.5, true, std::nullopt, std::nullopt}));
}

TEST(LRCLIBRecordJson, RefusesMissingKeysWrongTypesAndFractionalIds) {
    // Holds the required keys except id, without braces, so that each case can put its own id in
    // front.
    const std::string base =
        R"("trackName":"T","artistName":"A","duration":1,"instrumental":false)";
    // Each entry breaks one rule in an otherwise plausible record, so a refusal points to that
    // rule. The last one is 100000 nested arrays, which must be refused without exhausting the
    // stack.
    for (const std::string& bad : std::vector<std::string>{
             "{" + base + "}",                              // no id
             R"({"id":1.5,)" + base + "}",                  // fractional id
             R"({"id":"1",)" + base + "}",                  // id as text
             R"({"id":18446744073709551615,)" + base + "}", // beyond 64-bit signed
             R"({"id":1,"trackName":5,"artistName":"A","duration":1,"instrumental":false})",
             R"({"id":1,"trackName":"T","duration":1,"instrumental":false})",
             R"({"id":1,"trackName":"T","artistName":"A","duration":"1","instrumental":false})",
             R"({"id":1,"trackName":"T","artistName":"A","duration":1,"instrumental":0})",
             R"({"id":1,"trackName":"T","artistName":"A","duration":1})",
             R"({"id":1,)" + base + R"(,"plainLyrics":false})",
             R"({"id":1,)" + base + R"(,"albumName":{}})",
             "[" + std::string(R"({"id":1,)") + base + "}]",
             "{\"id\":1," + base + ",\"trackName\":\"\xff\"}",
             std::string(100000, '[') + std::string(100000, ']'),
         }) {
        // Cuts the trace to 120 characters, since the nested case alone is 200000 long.
        SCOPED_TRACE(bad.substr(0, 120));
        EXPECT_EQ(LyricsJson::decodeRecord(bad), std::nullopt);
    }
}

// A record may carry other keys; nesting past any real answer or values packed tighter than
// real ones refuse it before its tree grows.
TEST(LRCLIBRecordJson, RecordsBeyondTheJsonBoundsAreRefused) {
    const std::string good = kFullRecord;
    // Drops the record's closing brace, appends a "more" key and closes it again, so only the
    // extra value can cause a refusal.
    const auto padded = [&good](const std::string& extra) {
        return good.substr(0, good.size() - 1) + R"(,"more":)" + extra + "}";
    };
    const auto nested = test::nestedArrays;
    const std::string packed = test::packedZeros(200000);
    // 60 nested arrays inside the record pass and 70 do not, so the depth limit lies between them.
    EXPECT_TRUE(LyricsJson::decodeRecord(padded(nested(60))));
    EXPECT_FALSE(LyricsJson::decodeRecord(padded(nested(70))));
    EXPECT_FALSE(LyricsJson::decodeRecord(padded(packed)));
    // The bound on packed values must hold for the list decoder and, with the nesting below, for
    // payloads too.
    EXPECT_FALSE(LyricsJson::decodeRecords("[" + padded(packed) + "]"));
    EXPECT_FALSE(
        LyricsJson::decodePayload(R"({"status":"found","version":"v","more":)" + nested(70) + "}"));
}

TEST(LRCLIBRecordJson, AnArrayDecodesOnlyWhenEveryElementDoes) {
    const std::string good = kFullRecord;
    const auto both = LyricsJson::decodeRecords("[" + good + "," + good + "]");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), 2u);
    // An empty array is a valid answer with no records, distinct from nullopt, which means the
    // input was refused.
    EXPECT_EQ(LyricsJson::decodeRecords("[]"), std::vector<LRCLIBRecord>{});
    // The second element lacks required keys, and that discards the good first one as well.
    EXPECT_EQ(LyricsJson::decodeRecords("[" + good + R"(,{"id":2}])"), std::nullopt);
    EXPECT_EQ(LyricsJson::decodeRecords(good), std::nullopt);

    // Builds a list of 20000 full records. It is large only because it holds many real records, so
    // the bounds on nesting and packing must let it through.
    std::string huge = "[";
    for (int i = 0; i < 20000; ++i) {
        huge += (i ? "," : "") + good;
    }
    huge += "]";
    const auto many = LyricsJson::decodeRecords(huge);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 20000u);
}

} // namespace
} // namespace vorrata
