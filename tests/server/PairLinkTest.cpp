#include "server/PairLink.h"

#include "support/Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorrata {
namespace {

// Both constants are 43 characters of unpadded base64url, the length 32 bytes need: 256 bits at 6
// per character, rounded up.
const std::string kFp = "Q5mtfoOw46XE5ud3wp3Gc_VxY7leH0jjBI4kdNmxszU";
const std::string kSecret = "aIsSrExw5NX_tDeJaWByFGMWwteKdTXH7pR1kgpKHEp";

PairLink sampleLink() {
    return PairLink{"9a15fb80-5a20-4c0f-98e3-8d6410f11c79",
                    "Studio Mac",
                    {"192.168.1.20", "192.168.1.21"},
                    8384,
                    kFp,
                    kSecret,
                    std::nullopt};
}

std::string linkWith(const std::string& query) {
    return "vorrata://pair?" + query;
}

// Returns a query that decodes, with the first occurrence of replace swapped for with; an empty
// with deletes it. If replace does not occur, find gives npos and std::string::replace throws
// std::out_of_range, so a mistyped row fails instead of testing the unaltered query.
std::string validQuery(const std::string& replace = {}, const std::string& with = {}) {
    std::string q = "v=2&sid=abc&name=Desk&hosts=10.0.0.2&port=8384&fp=" + kFp + "&s=" + kSecret;
    if (!replace.empty()) {
        q.replace(q.find(replace), replace.size(), with);
    }
    return q;
}

TEST(PairLink, EncodesPairsInOrderWithValuesPercentEncoded) {
    PairLink link = sampleLink();
    EXPECT_EQ(link.encode(), "vorrata://pair?v=2&sid=9a15fb80-5a20-4c0f-98e3-8d6410f11c79"
                             "&name=Studio%20Mac&hosts=192.168.1.20%2C192.168.1.21&port=8384&fp=" +
                                 kFp + "&s=" + kSecret);
    // An account code that is present but empty still writes its key, while the nullopt above
    // writes none.
    link.accountCode = "";
    EXPECT_NE(link.encode().find("&acct="), std::string::npos);
}

TEST(PairLink, DecodeRefusesWithTheFirstFailedCheck) {
    struct Row {
        std::string text;
        std::optional<PairLinkError> error; // absent: decodes
    };
    // A link without a query lacks every key and reports v, so the version is checked first. A
    // broken escape such as %G1 rejects the whole link, but %FF is a well-formed escape whose byte
    // is not valid UTF-8, so the error names the field. Version 3 is reported as unsupported,
    // while a number too large to parse counts as malformed.
    const Row rows[] = {
        {"  " + linkWith(validQuery()) + "\n", std::nullopt},
        {"VORRATA://PAIR?" + validQuery(), std::nullopt},
        {linkWith(validQuery("v=2", "v=%2B2")), std::nullopt},
        {linkWith(validQuery("v=2", "v=+2")), std::nullopt},
        {linkWith(validQuery("port=8384", "port=08384")), std::nullopt},
        {"vorrata://pair", PairLinkError::malformed("v")},
        {linkWith(validQuery("v=2", "v=3")), PairLinkError::unsupportedVersion(3)},
        {linkWith(validQuery("v=2", "v=two")), PairLinkError::malformed("v")},
        {linkWith(validQuery("v=2", "v=99999999999999999999")), PairLinkError::malformed("v")},
        {"https://pair?" + validQuery(), PairLinkError::notAPairLink()},
        {"vorrata://other?" + validQuery(), PairLinkError::notAPairLink()},
        {"vorrata://pair?" + validQuery("name=Desk", "name=My Desk"),
         PairLinkError::notAPairLink()},
        {linkWith(validQuery("name=Desk", "name=%G1")), PairLinkError::notAPairLink()},
        {linkWith(validQuery("name=Desk", "name=%FF")), PairLinkError::malformed("name")},
        {linkWith(validQuery("sid=abc", "sid=")), PairLinkError::malformed("sid")},
        {linkWith(validQuery("name=Desk&", "")), PairLinkError::malformed("name")},
        {linkWith(validQuery("hosts=10.0.0.2", "hosts=a%2Cb%2Cc%2Cd%2Ce")),
         PairLinkError::malformed("hosts")},
        {linkWith(validQuery("hosts=10.0.0.2", "hosts=a%2C%2Cb")),
         PairLinkError::malformed("hosts")},
        {linkWith(validQuery("hosts=10.0.0.2", "hosts=")), PairLinkError::malformed("hosts")},
        {linkWith(validQuery("port=8384", "port=0")), PairLinkError::malformed("port")},
        {linkWith(validQuery("port=8384", "port=65536")), PairLinkError::malformed("port")},
        {linkWith(validQuery("port=8384", "port=123456")), PairLinkError::malformed("port")},
        {linkWith(validQuery(kFp, kFp.substr(1))), PairLinkError::malformed("fp")},
        {linkWith(validQuery(kFp, kFp + "A")), PairLinkError::malformed("fp")},
        {linkWith(validQuery(kFp, "+" + kFp.substr(1))), PairLinkError::malformed("fp")},
        {linkWith(validQuery(kSecret, kSecret.substr(0, 42) + "=")), PairLinkError::malformed("s")},
        {linkWith(validQuery() + "&acct="), PairLinkError::malformed("acct")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto result = PairLink::decode(row.text);
        if (row.error) {
            // std::get would throw on the wrong alternative, so this has to be an ASSERT. It ends
            // the whole test, leaving later rows unchecked.
            ASSERT_TRUE(std::holds_alternative<PairLinkError>(result));
            EXPECT_EQ(std::get<PairLinkError>(result), *row.error);
        } else {
            EXPECT_TRUE(std::holds_alternative<PairLink>(result));
        }
    }
}

TEST(PairLink, FirstOfARepeatedKeyCountsAndPortKeepsLeadingZeros) {
    auto result = PairLink::decode(linkWith(validQuery("sid=abc", "sid=first&sid=second")));
    ASSERT_TRUE(std::holds_alternative<PairLink>(result));
    EXPECT_EQ(std::get<PairLink>(result).serverId, "first");
    auto zeros =
        std::get<PairLink>(PairLink::decode(linkWith(validQuery("port=8384", "port=08384"))));
    EXPECT_EQ(zeros.port, 8384);
}

TEST(PairLink, RoundTripsThroughItsOwnDecodeAndPythonsUrlParser) {
    PairLink link = sampleLink();
    // Quotes, a space, &, = and a non-ASCII letter would break or alter the query if left
    // unencoded.
    link.serverName = "Zoë's \"desk\" & co=1";
    // Four hosts are accepted, whereas the refusal table rejects five.
    link.hosts = {"10.0.0.1", "172.16.0.9", "192.168.0.3", "fe80-x"};
    link.port = 1;
    // The plus matters for the Python half: parse_qsl reads a bare + as a space, so it has to be
    // percent-encoded to survive.
    link.accountCode = "ACCT 42/+";
    std::string text = link.encode();
    auto decoded = PairLink::decode(text);
    ASSERT_TRUE(std::holds_alternative<PairLink>(decoded));
    EXPECT_EQ(std::get<PairLink>(decoded), link);

    // The round trip through decode has already been checked here, so a machine without Python
    // skips just the second half.
    if (!test::hasProgram("python3")) {
        GTEST_SKIP() << "python3 missing";
    }
    // json.dumps escapes non-ASCII characters by default, so the name comes back intact whatever
    // output encoding Python uses.
    auto parsed = test::runProcess({"python3", "-c",
                                    "import json,sys,urllib.parse as u; q=u.urlsplit(sys.argv[1]);"
                                    "print(json.dumps({'scheme':q.scheme,'host':q.netloc,"
                                    "'q':dict(u.parse_qsl(q.query, keep_blank_values=True))}))",
                                    text});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output;
    auto json = nlohmann::json::parse(parsed.output);
    EXPECT_EQ(json["scheme"], "vorrata");
    EXPECT_EQ(json["host"], "pair");
    EXPECT_EQ(json["q"]["name"], link.serverName);
    EXPECT_EQ(json["q"]["hosts"], "10.0.0.1,172.16.0.9,192.168.0.3,fe80-x");
    EXPECT_EQ(json["q"]["port"], "1");
    EXPECT_EQ(json["q"]["acct"], *link.accountCode);
    EXPECT_EQ(json["q"]["s"], link.secret);
}

TEST(ServerPin, SecretsAndFingerprintsAre43Base64UrlCharacters) {
    // The fingerprint input is 10 bytes long and still has to give 43 characters, so the length
    // must not follow the input.
    for (const std::string& value :
         {ServerPin::newSecret(), ServerPin::newSecret(), ServerPin::fingerprint("spki bytes")}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(value.size(), 43u);
        EXPECT_EQ(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789-_"),
                  std::string::npos);
    }
    // Two fresh secrets must differ, which rules out a constant or cached value.
    EXPECT_NE(ServerPin::newSecret(), ServerPin::newSecret());
}

} // namespace
} // namespace vorrata
