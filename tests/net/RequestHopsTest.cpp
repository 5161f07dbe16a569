/*
 * Walks RequestHops through scripted answers with no network involved. A request is built, each
 * status and Location is handed to next(), and the step it returns is checked together with the
 * url, method, body and mayGo() it leaves behind. One object lives through a whole row, so every
 * answer is judged from the state the earlier ones left, and their order matters. A second table
 * asks mayGo() right after construction, before any answer, with the loopback flag both off and
 * on.
 */
#include "net/RequestHops.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Step = RequestHops::Step;

// An absent location stands for an answer that carries no Location header at all, which is a
// different input from a header with an empty value.
struct Answer {
    int status;
    std::optional<const char*> location;
};

// What the object must report once next() has taken an answer. The url depends on the step: after
// Answer it is still the hop that answered, after Refused it is already the target that was turned
// down, and after TooManyRedirects it stays at the last hop followed, such as /5 when /6 is
// refused for the count.
struct Hop {
    Step step;
    const char* url;    // the next hop's, after a Follow
    const char* method; // the next hop's
    const char* body;   // the next hop's
    bool mayGo;         // whether the next hop may go out
};

// One request's answers in turn, and what each means for where it goes next: the one policy
// both the plain requests and the downloads follow.
TEST(RequestHops, EachAnswerSendsTheRequestOnOrEndsIt) {
    // The hops of a row share one RequestHops, so the url and the count of redirects build up
    // along it. That is how the last row reaches its limit: /1 to /5 are followed and the sixth
    // 302 is not.
    struct Row {
        const char* name;
        const char* url;
        const char* method;
        const char* body;
        bool authorization;
        std::vector<std::pair<Answer, Hop>> hops;
    } rows[] = {
        {"an answer is the answer",
         "https://a.example/x",
         "GET",
         "",
         false,
         {{{200, std::nullopt}, {Step::Answer, "https://a.example/x", "GET", "", true}}}},
        {"a redirect without Location is the answer",
         "https://a.example/x",
         "GET",
         "",
         false,
         {{{302, std::nullopt}, {Step::Answer, "https://a.example/x", "GET", "", true}}}},
        {"a Location on a status that is no redirect is the answer",
         "https://a.example/x",
         "GET",
         "",
         false,
         {{{200, "/y"}, {Step::Answer, "https://a.example/x", "GET", "", true}},
          {{304, "/y"}, {Step::Answer, "https://a.example/x", "GET", "", true}}}},
        {"each redirect resolves from the hop that answered",
         "https://a.example/a/b",
         "GET",
         "",
         false,
         {{{301, "c"}, {Step::Follow, "https://a.example/a/c", "GET", "", true}},
          {{308, "//b.example/d"}, {Step::Follow, "https://b.example/d", "GET", "", true}},
          {{302, "e?q=1"}, {Step::Follow, "https://b.example/e?q=1", "GET", "", true}},
          {{200, std::nullopt}, {Step::Answer, "https://b.example/e?q=1", "GET", "", true}}}},
        {"303 turns a POST into a GET without its body",
         "https://a.example/x",
         "POST",
         "form",
         false,
         {{{303, "/y"}, {Step::Follow, "https://a.example/y", "GET", "", true}}}},
        {"303 keeps a HEAD",
         "https://a.example/x",
         "HEAD",
         "",
         false,
         {{{303, "/y"}, {Step::Follow, "https://a.example/y", "HEAD", "", true}}}},
        {"307 and 308 keep the method and body",
         "https://a.example/x",
         "PUT",
         "doc",
         false,
         {{{307, "/y"}, {Step::Follow, "https://a.example/y", "PUT", "doc", true}},
          {{308, "/z"}, {Step::Follow, "https://a.example/z", "PUT", "doc", true}}}},
        {"302 keeps a POST as it is",
         "https://a.example/x",
         "POST",
         "form",
         false,
         {{{302, "/y"}, {Step::Follow, "https://a.example/y", "POST", "form", true}}}},
        {"a target the address check refuses is followed to the hop that does not go",
         "https://a.example/x",
         "GET",
         "",
         false,
         {{{302, "file:///etc/passwd"}, {Step::Follow, "file:///etc/passwd", "GET", "", false}}}},
        {"plain http to a host is no place to go",
         "https://a.example/x",
         "GET",
         "",
         false,
         {{{302, "http://10.1.2.3/api"}, {Step::Follow, "http://10.1.2.3/api", "GET", "", false}}}},
        {"a credential follows its own origin, the default port written or not",
         "https://a.example/x",
         "GET",
         "",
         true,
         {{{302, "/y"}, {Step::Follow, "https://a.example/y", "GET", "", true}},
          {{302, "https://A.EXAMPLE:443/z"},
           {Step::Follow, "https://a.example:443/z", "GET", "", true}}}},
        {"a credential goes to no other host",
         "https://a.example/x",
         "GET",
         "",
         true,
         {{{302, "https://b.example/x"}, {Step::Refused, "https://b.example/x", "GET", "", true}}}},
        {"a credential goes to no other port",
         "https://a.example/x",
         "GET",
         "",
         true,
         {{{302, "https://a.example:8443/x"},
           {Step::Refused, "https://a.example:8443/x", "GET", "", true}}}},
        {"a credential goes to no other scheme",
         "https://a.example/x",
         "GET",
         "",
         true,
         {{{302, "http://a.example/x"}, {Step::Refused, "http://a.example/x", "GET", "", false}}}},
        {"without a credential any host will do",
         "https://a.example/x",
         "GET",
         "",
         false,
         {{{302, "https://b.example/x"}, {Step::Follow, "https://b.example/x", "GET", "", true}}}},
        {"five redirects are followed, the sixth is one too many",
         "https://a.example/0",
         "GET",
         "",
         false,
         {{{302, "/1"}, {Step::Follow, "https://a.example/1", "GET", "", true}},
          {{302, "/2"}, {Step::Follow, "https://a.example/2", "GET", "", true}},
          {{302, "/3"}, {Step::Follow, "https://a.example/3", "GET", "", true}},
          {{302, "/4"}, {Step::Follow, "https://a.example/4", "GET", "", true}},
          {{302, "/5"}, {Step::Follow, "https://a.example/5", "GET", "", true}},
          {{302, "/6"}, {Step::TooManyRedirects, "https://a.example/5", "GET", "", true}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpRequest request;
        request.url = QUrl(QString::fromUtf8(row.url));
        request.method = row.method;
        request.body = row.body;
        if (row.authorization) {
            request.headers.append(qMakePair(QByteArray("authorization"), QByteArray("Bearer k")));
        }
        // The loopback exception stays off for this table. Every row starts at an https address,
        // so the first hop may go before any answer has come.
        RequestHops hops(request, false);
        EXPECT_TRUE(hops.mayGo());
        for (const auto& [answer, hop] : row.hops) {
            SCOPED_TRACE(answer.status);
            // Built as an optional of its own so that a missing header reaches next() as nullopt
            // and not as an empty byte array.
            std::optional<QByteArray> location;
            if (answer.location) {
                location = QByteArray(*answer.location);
            }
            EXPECT_EQ(hops.next(answer.status, location), hop.step);
            // Compared as text, so the spelling counts: A.EXAMPLE comes back in lower case while a
            // written :443 stays in the url, although the origin is held to be the same as one
            // without a port.
            EXPECT_EQ(hops.url().toString().toStdString(), std::string(hop.url));
            EXPECT_EQ(hops.method().toStdString(), hop.method);
            EXPECT_EQ(hops.body().toStdString(), hop.body);
            EXPECT_EQ(hops.mayGo(), hop.mayGo);
        }
    }
}

// The first hop passes the same check as every later one.
TEST(RequestHops, TheFirstAddressPassesTheSameCheck) {
    const std::tuple<const char*, bool, bool> rows[] = {
        {"https://a.example/x", false, true},
        {"http://a.example/x", false, false},
        {"http://127.0.0.1:8080/x", false, false},
        {"http://127.0.0.1:8080/x", true, true},
        {"http://localhost/", true, false},
        {"file:///etc/passwd", true, false},
        {"qrc:/x.json", true, false},
        {"data:application/json,{}", true, false},
    };
    for (const auto& [url, loopback, allowed] : rows) {
        SCOPED_TRACE(url);
        HttpRequest request;
        request.url = QUrl(QString::fromUtf8(url));
        // No answer is fed in, so the result rests on the address and the flag given to the
        // constructor.
        EXPECT_EQ(RequestHops(request, loopback).mayGo(), allowed);
    }
}

} // namespace
} // namespace vorrata
