/*
 * Checks which release newestRelease picks from a JSON feed and which input it refuses. The
 * helpers paste the feed together as text, so a case can hold entries of the wrong type or shape,
 * and then reduce the answer to a version string. Two outcomes are kept apart: a readable feed
 * with nothing suitable gives "none", while input that is no feed must throw UpdateError.
 */
#include "update/UpdateFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

// `extra` is pasted in as raw JSON just before the archive, so it must be empty or end in a comma,
// as `"channel":"beta",` does. Nothing is escaped, so a version must not hold quotes or
// backslashes.
std::string release(const std::string& version, const std::string& extra = {}) {
    return R"({"version":")" + version + R"(","displayVersion":"v)" + version +
           R"(","platform":"linux-x86_64","description":"<p>x</p>",)" + extra +
           R"("archive":{"url":"https://example.org/)" + version +
           R"(.tar.gz","length":1234,"signature":"c2ln"}})";
}

// Entries are joined unchanged, which lets a test pass "7" or "[]" as a release. An empty vector
// gives a valid feed with no releases.
std::string feedOf(const std::vector<std::string>& releases) {
    std::string out = R"({"releases":[)";
    for (size_t i = 0; i < releases.size(); ++i) {
        out += (i ? "," : "") + releases[i];
    }
    return out + "]}";
}

// Unless told otherwise the running version is 1.2.0, and beta is the one channel allowed. An
// UpdateError passes through to the caller.
std::string newest(const std::string& feed, const char* running = "1.2.0") {
    const auto found =
        newestRelease(QByteArray::fromStdString(feed), running, "linux-x86_64", {"beta"});
    return found ? found->version : "none";
}

TEST(UpdateFeed, VersionsCompareNumericallyAndOddFormsAreSkipped) {
    struct Case {
        const char* name;
        std::vector<std::string> releases;
        const char* expected;
    };
    // Expectations are relative to the running 1.2.0. 1.2 counts as 1.2.0 and is no update, while
    // 1.02.1 counts as 1.2.1, is newer and comes back in its own spelling. The huge number does
    // not fit 64 bits, so it catches a comparison that overflows. Two runs of 40 digits and a dot
    // make 81 characters, over the limit of 64. In the platform case 3.0 would win if the platform
    // were ignored.
    const std::vector<Case> cases{
        {"numeric, not textual", {release("1.10.0"), release("1.9.9")}, "1.10.0"},
        {"the running one and older are not updates", {release("1.2.0"), release("1.1.9")}, "none"},
        {"missing parts count as zero", {release("1.2")}, "none"},
        {"leading zeros", {release("1.02.1")}, "1.02.1"},
        {"1.x", {release("1.x")}, "none"},
        {"1..2", {release("1..2")}, "none"},
        {"a trailing dot", {release("2.")}, "none"},
        {"a sign", {release("-3")}, "none"},
        {"huge numbers",
         {release("99999999999999999999999.0"), release("2.0")},
         "99999999999999999999999.0"},
        {"longer than 64 characters",
         {release(std::string(40, '9') + "." + std::string(40, '9'))},
         "none"},
        {"another platform",
         {R"({"version":"3.0","platform":"linux-arm64","archive":{"url":"https://x/","length":1,"signature":"s"}})",
          release("2.0")},
         "2.0"},
        {"an allowed channel", {release("2.0", R"("channel":"beta",)")}, "2.0"},
        {"another channel", {release("2.0", R"("channel":"nightly",)")}, "none"},
        {"a channel of another type", {release("2.0", R"("channel":7,)")}, "none"},
        {"a release of wrong types",
         {R"({"version":2,"platform":"linux-x86_64"})", "[]", "7"},
         "none"},
        {"an archive without length",
         {R"({"version":"3.0","platform":"linux-x86_64","archive":{"url":"https://x/","signature":"s"}})"},
         "none"},
        {"a fractional length",
         {R"({"version":"3.0","platform":"linux-x86_64","archive":{"url":"https://x/","length":1.5,"signature":"s"}})"},
         "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newest(feedOf(c.releases)), c.expected);
    }
    // A build of no known version takes nothing.
    EXPECT_EQ(newest(feedOf({release("2.0")}), "dev"), "none");
}

// The list of channels is empty here, so this also shows that a release naming no channel needs
// none to be allowed.
TEST(UpdateFeed, TheFieldsOfTheChosenRelease) {
    const auto found = newestRelease(QByteArray::fromStdString(feedOf({release("2.0")})), "1.0",
                                     "linux-x86_64", {});
    // Has to be ASSERT: the lines below dereference the optional, which must not happen when it is
    // empty.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayVersion, "v2.0");
    EXPECT_EQ(found->description, "<p>x</p>");
    EXPECT_EQ(found->archiveUrl, "https://example.org/2.0.tar.gz");
    EXPECT_EQ(found->archiveLength, 1234u);
    EXPECT_EQ(found->signature, "c2ln");
}

TEST(UpdateFeed, WhatIsNoFeedIsRefused) {
    // The last two are about size, not shape: one nests arrays 2000 deep, the other is a
    // well-formed feed whose padding alone is kMaxFeedBytes long, so the whole exceeds it.
    const std::vector<std::string> feeds{
        "",
        "not json",
        "[]",
        R"({"releases":{}})",
        R"({"releases":"x"})",
        std::string(2000, '[') + std::string(2000, ']'),
        R"({"releases":[],"pad":")" + std::string(kMaxFeedBytes, 'x') + R"("})",
    };
    for (const auto& feed : feeds) {
        // The cut keeps the oversized feed from flooding the failure output.
        SCOPED_TRACE(feed.substr(0, 40));
        EXPECT_THROW((void)newest(feed), UpdateError);
    }
}

} // namespace
} // namespace vorrata
