/*
 * Feeds generated and literal texts to the bounded JSON parser and checks both ways it reports a
 * refusal: the discarded value it returns and the reason it stores. Two helpers build the deep and
 * the massive texts, so that a row states only its shape and size. The second test replaces the
 * default bounds with small ones whose limits can be worked out by hand.
 */
#include "base/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

// The depth counts pieces, not levels: a piece such as {"a":[ opens two levels each time it is
// repeated.
std::string nested(size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times + 2);
    text += '[';
    for (size_t i = 0; i < times; ++i) {
        if (i)
            text += ',';
        text += piece;
    }
    text += ']';
    return text;
}

// Each hostile text is refused as too large; each fair one parses to what the unbounded parser
// makes of it; what is not JSON stays "not JSON".
TEST(BoundedJson, RefusesDepthAndMassButParsesEveryFairDocument) {
    // Depth is tried on both sides of its default limit, 64 and 65. Mass depends on density as
    // well as on the count: ten thousand zeros pack 10,001 values into 20,001 bytes and are
    // refused, while 2,000 records hold 8,001 values in about 150,000 bytes and pass. A thousand
    // zeros are just as dense but few enough.
    struct Row {
        const char* name;
        std::string text;
        JsonRefusal expected;
    } rows[] = {
        {"8 Mi open brackets", std::string(8 << 20, '[') + std::string(8 << 20, ']'),
         JsonRefusal::TooLarge},
        {"arrays 65 deep", nested(65, "[", "0", "]"), JsonRefusal::TooLarge},
        {"objects 65 deep", nested(65, R"({"a":)", "0", "}"), JsonRefusal::TooLarge},
        {"mixed 65 deep", nested(33, R"({"a":[)", "0", "]}"), JsonRefusal::TooLarge},
        {"an unclosed deep text", std::string(100'000, '['), JsonRefusal::TooLarge},
        {"ten thousand zeros", repeated("0", 10'000), JsonRefusal::TooLarge},
        {"twenty thousand empty objects", repeated("{}", 20'000), JsonRefusal::TooLarge},
        {"arrays 64 deep", nested(64, "[", "0", "]"), JsonRefusal::None},
        {"objects 64 deep", nested(64, R"({"a":)", "true", "}"), JsonRefusal::None},
        {"a small dense array", repeated("0", 1'000), JsonRefusal::None},
        {"many real records",
         repeated(R"({"id":"5f0c7a1e-2b1d-4c7e-9a51-0d3f2f9b7c11","at":1700000000000,"on":true})",
                  2'000),
         JsonRefusal::None},
        {"a long string", "\"" + std::string(1 << 20, 'x') + "\"", JsonRefusal::None},
        {"a scalar", "42", JsonRefusal::None},
        {"nothing", "", JsonRefusal::NotJson},
        {"truncated", R"({"a":[1,2)", JsonRefusal::NotJson},
        {"two values", "1 2", JsonRefusal::NotJson},
        {"bad escape", R"("\q")", JsonRefusal::NotJson},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsonRefusal why = JsonRefusal::None;
        nlohmann::json value = parseJsonBounded(row.text, {}, &why);
        EXPECT_EQ(why, row.expected);
        EXPECT_EQ(value.is_discarded(), row.expected != JsonRefusal::None);
        // The plain parser throws on malformed text, so it is asked only about rows that must be
        // accepted.
        if (row.expected == JsonRefusal::None) {
            EXPECT_EQ(value, nlohmann::json::parse(row.text));
        }
    }
}

TEST(BoundedJson, KeepsKeyOrderForOrderedTreesAndTakesOtherBounds) {
    auto ordered = parseJsonBounded<nlohmann::ordered_json>(R"({"z":1,"a":[2,3]})");
    EXPECT_EQ(ordered.dump(), R"({"z":1,"a":[2,3]})");
    JsonBounds shallow{.maxDepth = 2};
    EXPECT_FALSE(parseJsonBounded(R"([[0]])", shallow).is_discarded());
    EXPECT_TRUE(parseJsonBounded(R"([[[0]]])", shallow).is_discarded());
    // Both arrays hold 101 values, the array itself included. The first has 201 bytes, about 2 for
    // each value; the second has 1,701, nearly 17 for each, just above the 16 demanded.
    JsonBounds sparse{.bytesPerValue = 16, .minValues = 0};
    EXPECT_TRUE(parseJsonBounded(repeated("1", 100), sparse).is_discarded());
    EXPECT_FALSE(parseJsonBounded(repeated("1234567890123456", 100), sparse).is_discarded());
}

} // namespace
} // namespace vorrata
