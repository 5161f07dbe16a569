#include "base/JsonTextRepair.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vorrata {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Inside a string, what JSON cannot carry becomes U+FFFD (or its escape) and the rest stays;
// the repaired text parses, and what it reads is the text with only the unreadable part lost.
TEST(JsonTextRepair, AStringKeepsEveryCharacterThatCanBeRead) {
    const struct {
        const char* what;
        std::string text;
        std::string read;
    } rows[] = {
        {"a high surrogate cut from its partner", R"(["Half \ud83c"])", "Half " + kFffd},
        {"a low surrogate alone", R"(["\udf89 end"])", kFffd + " end"},
        {"a high surrogate before another pair", R"(["\ud83c\ud83c\udf89"])",
         kFffd + "\xF0\x9F\x8E\x89"},
        {"a high surrogate before another escape", R"(["\ud83c\n"])", kFffd + "\n"},
        {"a lone continuation byte", "[\"a\x80z\"]", "a" + kFffd + "z"},
        {"a sequence cut by the closing quote", "[\"caf\xC3\"]", "caf" + kFffd},
        {"a four-byte sequence cut short", "[\"\xF0\x9F\x8E!\"]", kFffd + "!"},
        {"an overlong form", "[\"\xC0\xAF\"]", kFffd + kFffd},
        {"a surrogate written as UTF-8", "[\"\xED\xA0\xBC\"]", kFffd + kFffd + kFffd},
        {"a byte that begins nothing", "[\"\xFF\"]", kFffd},
        {"a raw tab and line break", "[\"a\tb\nc\"]", "a\tb\nc"},
        {"a key like any string", "{\"k\xFF\":1}", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<std::string> repaired = repairedJsonText(row.text);
        ASSERT_TRUE(repaired);
        const nlohmann::json value = nlohmann::json::parse(*repaired);
        if (value.is_object()) {
            EXPECT_EQ(value.begin().key(), "k" + kFffd);
        } else {
            EXPECT_EQ(value.at(0).get<std::string>(), row.read);
        }
    }
}

// Text JSON can carry is left as it is, and what is outside strings is never touched: text
// that is not JSON stays so.
TEST(JsonTextRepair, SoundTextAndWhatLiesOutsideStringsAreLeftAlone) {
    for (const std::string& text :
         {std::string(R"({"a":"\ud83c\udf89 \\ud83c \u00e9","b":[1,true,null]})"),
          std::string("[\"caf\xC3\xA9 \xF0\x9F\x8E\x89\"]"), std::string("[1, \xFF]"),
          std::string("not json \x01"), std::string()}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(repairedJsonText(text), std::nullopt);
    }
    // An escaped quote does not end the string, so what follows it is still repaired.
    EXPECT_EQ(repairedJsonText(R"(["a\"\ud83c"])"), std::optional<std::string>(R"(["a\"\ufffd"])"));
    EXPECT_EQ(repairedJsonText("[\"\xFF\", \xFF]"),
              std::optional<std::string>("[\"" + kFffd + "\", \xFF]"));
}

} // namespace
} // namespace vorrata
