/*
 * Checks two ways a queue's three lists are built: inserting items after a play position, and
 * rebuilding a natural list from a play list with repeats. Each case runs from a table of literal
 * queues, and its result also goes through one shared check that the play list, natural list and
 * shuffle order agree.
 */
#include "playback/QueueEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

using Queue = QueueEngine::Queue<std::string>;
using Strings = std::vector<std::string>;
using Indices = std::vector<int64_t>;

// The invariant every edit keeps: the track at play position p is the natural track at
// shuffle order entry p.
void expectConsistent(const Queue& q) {
    // The sizes must match before the loop indexes both lists by p. A failed ASSERT leaves only
    // this helper, so the calling test carries on.
    ASSERT_EQ(q.play.size(), q.shuffleOrder.size());
    for (size_t p = 0; p < q.play.size(); ++p) {
        ASSERT_EQ(q.play[p], q.natural.at(static_cast<size_t>(q.shuffleOrder[p]))) << p;
    }
}

// New items join the end of the natural list, whatever the position, and only the play list and
// shuffle order are spliced. After position 1 of a, b, c, the new x and y become naturals 3 and 4,
// giving the order 0, 1, 3, 4, 2.
TEST(QueueEngine, InsertNextPlaysItemsRightAfterThePosition) {
    const Queue abc{{"a", "b", "c"}, {"a", "b", "c"}, {0, 1, 2}};
    const Queue shuffled{{"c", "a", "b"}, {"a", "b", "c"}, {2, 0, 1}};
    struct Row {
        const char* name;
        Queue queue;
        int64_t after;
        Queue expected;
    } rows[] = {
        {"after position 1",
         abc,
         1,
         {{"a", "b", "x", "y", "c"}, {"a", "b", "c", "x", "y"}, {0, 1, 3, 4, 2}}},
        {"before everything",
         abc,
         -1,
         {{"x", "y", "a", "b", "c"}, {"a", "b", "c", "x", "y"}, {3, 4, 0, 1, 2}}},
        {"far past the end appends",
         abc,
         99,
         {{"a", "b", "c", "x", "y"}, {"a", "b", "c", "x", "y"}, {0, 1, 2, 3, 4}}},
        {"into an empty queue", {}, -1, {{"x", "y"}, {"x", "y"}, {0, 1}}},
        {"into a shuffled queue",
         shuffled,
         0,
         {{"c", "x", "y", "a", "b"}, {"a", "b", "c", "x", "y"}, {2, 3, 4, 0, 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto q = QueueEngine::insertNext(Strings{"x", "y"}, row.after, row.queue);
        EXPECT_EQ(q.play, row.expected.play);
        EXPECT_EQ(q.natural, row.expected.natural);
        EXPECT_EQ(q.shuffleOrder, row.expected.shuffleOrder);
        expectConsistent(q);
    }
    auto unchanged = QueueEngine::insertNext(Strings{}, 1, abc);
    EXPECT_EQ(unchanged.play, abc.play);
    EXPECT_EQ(unchanged.shuffleOrder, abc.shuffleOrder);
}

// Distinct items are numbered by first appearance: c, a, c, b, a gives c=0, a=1, b=2, so the map
// is 0, 1, 0, 2, 1.
TEST(QueueEngine, DedupeRebuildsANaturalOrderThatFitsThePlayOrder) {
    struct Row {
        Strings items;
        Strings distinct;
        Indices map;
    } rows[] = {
        {{"a", "b", "a"}, {"a", "b"}, {0, 1, 0}},
        {{"c", "a", "c", "b", "a"}, {"c", "a", "b"}, {0, 1, 0, 2, 1}},
        {{}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.items.size());
        auto d = QueueEngine::dedupe(row.items, [](const std::string& s) { return s; });
        EXPECT_EQ(d.distinct, row.distinct);
        EXPECT_EQ(d.indexMap, row.map);
        // The map serves directly as a shuffle order, in which a natural index may repeat.
        expectConsistent(Queue{row.items, d.distinct, d.indexMap});
    }
}

} // namespace
} // namespace vorrata
