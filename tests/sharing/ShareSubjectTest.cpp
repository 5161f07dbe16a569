/*
 * Checks when a song, album or artist may be shared, judged by whether its names say anything.
 * Blank names and a few placeholders are unusable; albums and artists need usable names, while
 * songs pass even with empty ones.
 */
#include "sharing/ShareSubject.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(ShareSubject, UsableNamesAreTrimmedLowerCasedAndWhole) {
    const struct {
        const char* name;
        bool usable;
    } cases[] = {
        {"", false},
        {" \t\n\u00a0", false},
        {"Various Artists", false},
        {"VARIOUS ARTISTS", false},
        {" UNKNOWN ARTIST\n", false},
        {"Unknown Album", false},
        {"Unknown", true},
        {"various  artists", true}, // inner blanks stay as they are
        {"Various Artists Vol. 2", true},
        {"\xff", true},
        {"\u0130nknown album", true}, // dotted capital I lower-cases to i + U+0307
    };
    // The name is trimmed, no-break space included, and compared whole, so "Various Artists Vol.
    // 2" is usable though it starts with a placeholder.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShareSubject::isUsableName(row.name), row.usable);
    }
}

TEST(ShareSubject, ShareabilityTestsTheNamesOfItsCase) {
    using S = ShareSubject;
    const struct {
        S subject;
        bool shareable;
    } cases[] = {
        {S{S::Song{"", "", std::nullopt}}, true},
        {S{S::Song{"x", "Various Artists", "Unknown Album"}}, true},
        {S{S::Album{"Blue Hour", "various artists", 12}}, false},
        {S{S::Album{"Unknown Album", "Someone", 1}}, false},
        {S{S::Album{"Unknown Artist", "Someone", 1}}, false}, // titles meet the same set
        {S{S::Album{"Blue Hour", "  ", 1}}, false},
        {S{S::Album{"Blue Hour", "Someone", std::nullopt}}, true},
        {S{S::Artist{"Unknown"}}, true},
        {S{S::Artist{" UNKNOWN ARTIST\n"}}, false},
    };
    // An album needs both its title and its artist to be usable; a missing number does not matter.
    for (const auto& row : cases) {
        EXPECT_EQ(row.subject.isShareable(), row.shareable);
    }
    EXPECT_EQ((S{S::Artist{"a"}}), (S{S::Artist{"a"}}));
    // An absent album and an empty one are different values, so these songs differ.
    EXPECT_NE((S{S::Song{"a", "b", std::nullopt}}), (S{S::Song{"a", "b", ""}}));
}

} // namespace
} // namespace vorrata
