/*
 * Checks a collection of text ids that behaves as a set but lists its members in the order they
 * were added. Insert and erase report whether they changed anything, while equality looks at the
 * members alone. After the small cases, a long random run applies the same operations to a
 * std::set and compares the two at each step and again at the end.
 */
#include "ui/kit/RowSelection.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace vorrata {
namespace {

TEST(RowSelection, BehavesAsASetOfTexts) {
    RowSelection selection;
    EXPECT_TRUE(selection.empty());
    EXPECT_FALSE(selection.contains("a"));
    EXPECT_FALSE(selection.erase("a"));
    EXPECT_TRUE(selection.insert("a"));
    EXPECT_FALSE(selection.insert("a"));
    EXPECT_TRUE(selection.insert(""));
    // The length is given because a std::string built from the bare literal would stop at the zero
    // byte and be "a", which is already in.
    EXPECT_TRUE(selection.insert(std::string("a\0b", 3)));
    EXPECT_EQ(selection.size(), 3u);
    EXPECT_TRUE(selection.contains(""));
    EXPECT_FALSE(selection.contains(std::string("a\0c", 3)));
    EXPECT_TRUE(selection.erase("a"));
    EXPECT_FALSE(selection.contains("a"));
    EXPECT_TRUE(selection.insert("a"));
    // "a" was erased and inserted again, so it now comes last instead of getting its first place
    // back.
    EXPECT_EQ(selection.ids(), (std::vector<std::string>{"", std::string("a\0b", 3), "a"}));
    selection.clear();
    EXPECT_TRUE(selection.empty());
    EXPECT_FALSE(selection.contains(""));
}

TEST(RowSelection, EqualityIgnoresOrder) {
    EXPECT_EQ((RowSelection{"a", "b", "c"}), (RowSelection{"c", "a", "b"}));
    EXPECT_NE((RowSelection{"a", "b"}), (RowSelection{"a", "c"}));
    EXPECT_NE((RowSelection{"a"}), (RowSelection{"a", "b"}));
    EXPECT_EQ(RowSelection{}, RowSelection{});
}

// Random inserts and erases against std::set, long enough to grow the table, fill it with
// deleted slots and compact it again.
TEST(RowSelection, AgreesWithAStandardSetUnderChurn) {
    // The fixed seed repeats the same sequence on each run, so a reported step can be reached
    // again.
    std::mt19937 random(7);
    // Two of three steps insert, so about 2,000 of the 3,001 possible ids are selected once the
    // run settles.
    std::uniform_int_distribution<int> idOf(0, 3000);
    RowSelection selection;
    std::set<std::string> reference;
    for (int step = 0; step < 60'000; ++step) {
        const std::string id = "song-" + std::to_string(idOf(random));
        if (random() % 3 == 0) {
            EXPECT_EQ(selection.erase(id), reference.erase(id) == 1) << step;
        } else {
            EXPECT_EQ(selection.insert(id), reference.insert(id).second) << step;
        }
        // Stops at the first difference in size, before later steps can bury it in failures.
        ASSERT_EQ(selection.size(), reference.size()) << step;
    }
    for (int i = 0; i <= 3000; ++i) {
        const std::string id = "song-" + std::to_string(i);
        EXPECT_EQ(selection.contains(id), reference.count(id) == 1) << id;
    }
    const std::vector<std::string> ids = selection.ids();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), reference);
}

} // namespace
} // namespace vorrata
