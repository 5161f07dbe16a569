/*
 * Checks a counter that tallies JSON values from text fed in pieces, without building a tree. It
 * keeps its state between feeds, and a feed returns false once the value or depth bound is passed.
 */
#include "base/JsonValueCounter.h"

#include "base/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

// The counter agrees with the values the bounded parser builds (keys aside), however the text
// is cut into pieces as it arrives.
TEST(JsonValueCounter, CountsWhatTheParserWouldBuildInPiecesOfAnySize) {
    // Containers and scalars count, keys do not: {"edits":[],"x":[{},{},[],{}]} is one object, two
    // arrays and four inner values, so 7.
    const std::pair<std::string, uint64_t> rows[] = {
        {R"({})", 1},
        {R"({"edits":[]})", 2},
        {R"({"edits":[],"x":[{},{},[],{}]})", 7},
        {R"({"a":"b","c":{"d":[1,-2.5e+3,true,false,null]}})", 9},
        {R"(["a\"],{[","b\\",{"k\"":"v"}])", 5},
        {" [ 1 , \"x\" , { \"k\" : 0 } ] ", 5},
        {R"({"id":"6f1c0c48-3e53-4d6e-9d0a-2b1f6a9c1e11","at":1700000000000,"on":true})", 4},
    };
    for (const auto& [text, values] : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseJsonBounded(text).is_discarded());
        // Single bytes split every escape, number and literal; substr shortens the last piece when
        // the length is no multiple of three.
        for (size_t piece : {text.size(), size_t{1}, size_t{3}}) {
            JsonValueCounter counter(1000, 64);
            for (size_t at = 0; at < text.size(); at += piece) {
                EXPECT_TRUE(counter.feed(std::string_view(text).substr(at, piece)));
            }
            EXPECT_EQ(counter.values(), values) << "pieces of " << piece;
        }
    }
}

TEST(JsonValueCounter, StopsAtTheFirstValueOrLevelPastItsBounds) {
    JsonValueCounter values(5, 64);
    // The outer object, two arrays and two empty objects make exactly 5, which is still allowed;
    // the next object is the sixth.
    EXPECT_TRUE(values.feed(R"({"edits":[],"x":[{},{},)"));
    EXPECT_FALSE(values.feed("{}"));
    EXPECT_TRUE(values.exceeded());
    EXPECT_FALSE(values.feed("]}")) << "once past, always past";

    JsonValueCounter depth(1000, 3);
    EXPECT_TRUE(depth.feed("[[["));
    EXPECT_FALSE(depth.feed("["));

    // Brackets inside strings open nothing.
    JsonValueCounter strings(3, 3);
    EXPECT_TRUE(strings.feed(R"(["{{{{[[[[,,,,", "\u005b"])"));
    EXPECT_EQ(strings.values(), 3u);
}

} // namespace
} // namespace vorrata
