/*
 * Checks the editing rules of a tag field, where each call takes the present tags and typed text
 * and returns a new state or list. Typing a comma or submitting commits text and cleans the whole
 * list, while deleting or removing a tag leaves the others exactly as they were. An empty optional
 * means that the input changes nothing.
 */
#include "ui/kit/TagEntry.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Tags = std::vector<std::string>;

TEST(TagEntry, ACommaCommitsEveryPartButTheLast) {
    static const struct {
        const char* what;
        Tags tags;
        std::string typed;
        // Old tags and new parts are cleaned together: trimmed, stripped of a leading #, and
        // dropped when empty or equal to an earlier tag apart from case.
        Tags newTags;
        // Holds what follows the last comma, untrimmed: "rock, jazz,  soul" leaves "  soul" with
        // both blanks.
        std::string entry;
    } rows[] = {
        {"duplicate of another case dropped, first spelling wins", {"rock"}, "Rock,", {"rock"}, ""},
        {"leading # dropped, blank kept in the entry", {}, "#indie, ", {"indie"}, " "},
        {"only commas", {}, ",,,", {}, ""},
        {"pasted list", {}, "rock, jazz,  soul", {"rock", "jazz"}, "  soul"},
        {"empty parts kept then dropped", {"x"}, "a,,b,", {"x", "a", "b"}, ""},
        {"a commit cleans the tags already there", {" pop ", "POP"}, "a,", {"pop", "a"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto state = TagEntry::entryChanged(row.tags, row.typed);
        // Has to stop the test on failure, since the next lines dereference the optional.
        ASSERT_TRUE(state);
        EXPECT_EQ(state->tags, row.newTags);
        EXPECT_EQ(state->entry, row.entry);
    }
}

TEST(TagEntry, TypingWithoutACommaChangesNothing) {
    EXPECT_EQ(TagEntry::entryChanged({"a"}, "jaz"), std::nullopt);
    EXPECT_EQ(TagEntry::entryChanged({"a"}, ""), std::nullopt);
}

TEST(TagEntry, ReturnCommitsTheTrimmedEntryAndClearsIt) {
    static const struct {
        const char* what;
        Tags tags;
        std::string entry;
        // In the third row " A " trims to "A", which repeats "a" apart from case, so only "a"
        // stays.
        Tags newTags;
    } rows[] = {
        {"trimmed", {}, "  Chill  ", {"Chill"}},
        {"blank entry adds nothing", {"a"}, " ", {"a"}},
        {"empty entry only re-normalises", {"a", " A "}, "", {"a"}},
        {"a lone # is empty", {"a"}, "#", {"a"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const TagEntry::State state = TagEntry::submit(row.tags, row.entry);
        EXPECT_EQ(state.tags, row.newTags);
        EXPECT_EQ(state.entry, "");
    }
}

TEST(TagEntry, DeleteRemovesTheLastTagOnlyFromAnEmptyEntry) {
    EXPECT_EQ(TagEntry::deleteKey({"a", "b"}, ""), Tags{"a"});
    EXPECT_EQ(TagEntry::deleteKey({"a", "b"}, "a"), std::nullopt);
    EXPECT_EQ(TagEntry::deleteKey({}, ""), std::nullopt);
    // No normalisation: duplicates the caller passed in stay.
    EXPECT_EQ(TagEntry::deleteKey({"a", "A", "b"}, ""), (Tags{"a", "A"}));
}

TEST(TagEntry, RemovingAChipTakesOnlyThatPositionAndDoesNotNormalise) {
    const Tags tags{"a", "A", " b "};
    EXPECT_EQ(TagEntry::removeAt(tags, 2), (Tags{"a", "A"}));
    EXPECT_EQ(TagEntry::removeAt(tags, 0), (Tags{"A", " b "}));
    // An index past the end or below zero returns the list unchanged.
    EXPECT_EQ(TagEntry::removeAt(tags, 3), tags);
    EXPECT_EQ(TagEntry::removeAt(tags, -1), tags);
}

} // namespace
} // namespace vorrata
