/*
 * Pins down the text and address rules for online requests without touching the network. The same
 * encoding is checked in three steps: a single value, a query built from pairs, and a whole
 * service address held in a QUrl. The other tests cover which addresses may be contacted and how
 * the user agent is put together from version and homepage.
 */
#include "net/OnlineServices.h"
#include "net/QueryString.h"

#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorrata {
namespace {

// Encoding works on the UTF-8 bytes, not on characters: "ö" is the two bytes C3 B6 and becomes
// %C3%B6. A space becomes %20 and a literal plus %2B, so a server that reads "+" as a space still
// gets the right text.
TEST(QueryString, EncodesValuesAsUrllibQuoteWithOnlyUnreservedSafe) {
    // Expected texts from Python's urllib.parse.quote(v, safe='-._~').
    static const struct {
        const char* value;
        const char* encoded;
    } rows[] = {
        {"Rock & Roll", "Rock%20%26%20Roll"},
        {"AC/DC", "AC%2FDC"},
        {"1+1 = 2", "1%2B1%20%3D%202"},
        {"#1 100%", "%231%20100%25"},
        {"Björk", "Bj%C3%B6rk"},
        {"日本語", "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"x?y;z=w", "x%3Fy%3Bz%3Dw"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(percentEncode(row.value), row.encoded);
    }
    // Pairs keep the order given, and an empty value still leaves its "q=" behind. The "&" inside
    // "A&B" is encoded, so it cannot start a new pair.
    EXPECT_EQ(buildQuery({{"track_name", "A&B"}, {"artist_name", "C D"}, {"q", ""}}),
              "track_name=A%26B&artist_name=C%20D&q=");
}

TEST(OnlineServices, AllowsHttpsAnywhereAndPlainHttpOnlyToLoopbackAddresses) {
    static const struct {
        const char* url;
        bool withLoopbackHttp;
        bool allowed;
    } rows[] = {
        {"https://lrclib.net/api/get", false, true}, {"https://127.0.0.1:8443/", false, true},
        {"http://127.0.0.1:8080/", false, false},    {"http://127.0.0.1:8080/", true, true},
        {"http://127.10.20.30/", true, true},        {"http://[::1]:8080/", true, true},
        {"http://localhost:8080/", true, false},     {"http://10.0.0.1/", true, false},
        {"http://lrclib.net/", true, false},         {"file:///etc/passwd", true, false},
        {"qrc:/lyrics.json", true, false},           {"data:application/json,{}", true, false},
        {"ftp://127.0.0.1/", true, false},           {"https:///nohost", true, false},
    };
    for (const auto& row : rows) {
        // One address appears twice with different permissions, so the trace has to tell the two
        // rows apart.
        SCOPED_TRACE(std::string(row.url) + (row.withLoopbackHttp ? " loopback on" : ""));
        EXPECT_EQ(isAllowedAddress(QUrl(QString::fromUtf8(row.url)), row.withLoopbackHttp),
                  row.allowed);
    }
}

TEST(OnlineServices, UserAgentNamesVersionAndHomepageWhenThereIsOne) {
    EXPECT_EQ(userAgentText("0.1.0", "https://example.org/vorrata"),
              "Vorrata/0.1.0 (https://example.org/vorrata)");
    // An empty version is written as "0", and an empty homepage drops the parentheses as well.
    EXPECT_EQ(userAgentText("", "https://example.org/vorrata"),
              "Vorrata/0 (https://example.org/vorrata)");
    EXPECT_EQ(userAgentText("2.0", ""), "Vorrata/2.0");
}

// The program's own address goes to every online service with its version, as the lyrics
// service asks of its clients.
TEST(OnlineServices, TheProgramsUserAgentGivesItsVersionAndHomepage) {
    const OnlineServices services = OnlineServices::defaults();
    const QUrl homepage(services.homepage);
    EXPECT_TRUE(homepage.isValid() && homepage.scheme() == u"https" && !homepage.host().isEmpty())
        << services.homepage.toStdString();
    const QString agent = userAgentText(projectVersion(), services.homepage);
    // The version must have three numeric parts, and the homepage may hold no space or
    // parenthesis, since either would blur where the bracketed part ends.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Vorrata/\d+\.\d+\.\d+ \(https://[^ ()]+\)$)"))
                    .match(agent)
                    .hasMatch())
        << agent.toStdString();
}

TEST(OnlineServices, ServiceUrlKeepsTheQueryExactlyAsEncoded) {
    const QUrl url = serviceUrl(QUrl("https://lrclib.net/"), "/api/search",
                                {{"track_name", "Rock & Roll / 1+1"}, {"q", "Sigur Rós #1"}});
    // The encoded form is compared because a decoded one could hide a change: encoding twice would
    // give %2520 for a space, and a bare "#" would start a fragment.
    EXPECT_EQ(url.toEncoded(),
              "https://lrclib.net/api/search?track_name=Rock%20%26%20Roll%20%2F%201%2B1"
              "&q=Sigur%20R%C3%B3s%20%231");
}

} // namespace
} // namespace vorrata
