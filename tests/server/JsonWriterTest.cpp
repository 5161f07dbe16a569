/*
 * Checks the JSON text that JsonWriter builds, mostly as exact bytes, so commas, escapes and
 * number forms are all pinned. Calls go to a writer in document order, with a key before its value
 * and an end call for each begin, and text() is read at the end. Where a byte comparison can't
 * show that the result is valid JSON, nlohmann::json serves as a second opinion, by accepting the
 * text or by parsing it back.
 */
#include "server/JsonWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vorrata {
namespace {

TEST(JsonWriter, NestsWithCommasInTheRightPlaces) {
    JsonWriter json;
    json.beginObject();
    json.member("a", int64_t{1});
    json.key("list");
    json.beginArray();
    json.beginObject();
    json.endObject();
    json.beginArray();
    json.endArray();
    json.string("x");
    // The lowest int64_t is written as a subtraction because 9223372036854775808 doesn't fit a
    // signed 64-bit literal, so its negation can't be spelled directly.
    json.number(int64_t{-9223372036854775807 - 1});
    json.boolean(false);
    json.endArray();
    json.key("empty");
    json.beginObject();
    json.endObject();
    json.member("t", true);
    json.endObject();
    EXPECT_EQ(json.text(),
              R"({"a":1,"list":[{},[],"x",-9223372036854775808,false],"empty":{},"t":true})");
}

// An array written in two parts, the second by a writer of its own and pasted after the
// first, must read exactly as when written in one go, wherever it is split (at either end too).
TEST(JsonWriter, AnArrayWrittenInTwoPartsIsTheSameBytesAsInOne) {
    const JsonWriter::Key id("id");
    // Odd and even elements differ in shape, so a split falls after a plain object as well as
    // after one that ends in a nested array.
    auto element = [&](JsonWriter& json, int i) {
        json.beginObject();
        json.member(id, int64_t{i});
        if (i % 2 == 0) {
            json.key("list");
            json.beginArray();
            json.string("x");
            json.endArray();
        }
        json.endObject();
    };
    constexpr int kCount = 4;
    // The members around the array matter: "after" gets its comma only if the writer's state is
    // still right once the elements have been pasted in.
    auto whole = [&](auto writeElements) {
        JsonWriter json;
        json.beginObject();
        json.member("before", true);
        json.key("songs");
        json.beginArray();
        writeElements(json);
        json.endArray();
        json.member("after", false);
        json.endObject();
        return json.text();
    };
    const std::string inOneGo = whole([&](JsonWriter& json) {
        for (int i = 0; i < kCount; ++i)
            element(json, i);
    });
    // Split 0 pastes everything into an empty array, so no comma may come first; split 4 pastes
    // nothing after four elements, so no comma may trail.
    for (int split = 0; split <= kCount; ++split) {
        const std::string inTwo = whole([&](JsonWriter& json) {
            JsonWriter rest;
            rest.beginArray();
            for (int i = split; i < kCount; ++i)
                element(rest, i);
            rest.endArray();
            for (int i = 0; i < split; ++i)
                element(json, i);
            std::string_view elements = rest.text();
            // Cutting one character off each end removes the brackets of rest. With split 4 its
            // text is "[]", so substr(1, 0) passes an empty view.
            json.elements(elements.substr(1, elements.size() - 2));
        });
        EXPECT_EQ(inTwo, inOneGo) << "split at " << split;
    }
    EXPECT_TRUE(nlohmann::json::accept(inOneGo));
}

TEST(JsonWriter, TextIsEscapedAndBadUtf8BecomesReplacementCharacters) {
    // Literals are broken after some hex escapes because a following "a" or "b" would be read as
    // another hex digit. The control-character row gives its length, as the zero byte would
    // otherwise end the string. Malformed input gets one replacement character per bad byte: the
    // three-byte surrogate gives three.
    const std::pair<std::string, std::string> rows[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"quote \" back \\ slash /", R"("quote \" back \\ slash /")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
        {"Se\xC3\xB1"
         "al \xF0\x9F\x8E\xB5",
         "\"Se\xC3\xB1"
         "al \xF0\x9F\x8E\xB5\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},                                 // cut short
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // overlong "/"
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(expected);
        JsonWriter json;
        json.string(text);
        EXPECT_EQ(json.text(), expected);
        EXPECT_TRUE(nlohmann::json::accept(json.text()));
        // A key is the same text with its colon after the closing quote.
        JsonWriter object;
        object.beginObject();
        object.key(text);
        object.number(int64_t{1});
        object.endObject();
        EXPECT_EQ(object.text(), "{" + expected + ":1}");
        // A key escaped ahead gives the same text, first in an object and after a member.
        const JsonWriter::Key ahead(text);
        // Using one key twice shows that a Key can be reused and that the writer lets duplicate
        // names through.
        JsonWriter twice;
        twice.beginObject();
        twice.member(ahead, int64_t{1});
        twice.member(ahead, true);
        twice.endObject();
        EXPECT_EQ(twice.text(), "{" + expected + ":1," + expected + ":true}");
    }
}

TEST(JsonWriter, DoublesReadBackExactlyAndNonFiniteOnesAreRefused) {
    for (double value : {-16.0, 0.1, -23.456789012345678, 1e300, 5e-324, -0.0, 123456789.0}) {
        JsonWriter json;
        // ASSERT stops here on a refusal, since the parse below needs a number in the text.
        ASSERT_TRUE(json.number(value));
        EXPECT_EQ(nlohmann::json::parse(json.text()).get<double>(), value) << json.text();
    }
    JsonWriter minus16;
    (void)minus16.number(-16.0);
    // The round trip would also accept "-16.0", so the shortest form is pinned separately.
    EXPECT_EQ(minus16.text(), "-16");
    for (double value : {std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::nan("")}) {
        JsonWriter json;
        json.beginArray();
        // A refused number must leave no trace, not even a comma: the 1 that follows is still the
        // first element.
        EXPECT_FALSE(json.number(value));
        json.number(int64_t{1});
        json.endArray();
        EXPECT_EQ(json.text(), "[1]");
    }
}

} // namespace
} // namespace vorrata
