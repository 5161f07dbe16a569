#include "lyrics_text/LyricsVersion.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

// Phones compare these texts with their own, so the values are fixed, not just stable.
TEST(LyricsVersion, MatchesTheSharedValues) {
    const struct {
        std::optional<std::string> synced;
        std::optional<std::string> plain;
        const char* version;
    } rows[] = {
        {std::nullopt, std::nullopt, "af63d24c8601db8e"},
        {"", "", "af63d24c8601db8e"},
        {"abc", std::nullopt, "fc17c483ee0763bc"},
        {std::nullopt, "abc", "b63a1b308d38cbaa"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(LyricsVersion::make(row.synced, row.plain), row.version);
    }
}

TEST(LyricsVersion, SeparatorKeepsTheTwoTextsApart) {
    EXPECT_NE(LyricsVersion::make("ab", "c"), LyricsVersion::make("a", "bc"));
    EXPECT_NE(LyricsVersion::make("abc", std::nullopt), LyricsVersion::make(std::nullopt, "abc"));
}

TEST(LyricsVersion, KeepsLeadingZerosToSixteenDigits) {
    // Among many inputs some hash below 2^60; each must still print 16 digits.
    for (int i = 0; i < 2000; ++i) {
        auto version = LyricsVersion::make(std::to_string(i), std::nullopt);
        ASSERT_EQ(version.size(), 16u) << i;
        ASSERT_EQ(version.find_first_not_of("0123456789abcdef"), std::string::npos) << i;
    }
}

} // namespace
} // namespace vorrata
