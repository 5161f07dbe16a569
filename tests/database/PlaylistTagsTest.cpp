/*
 * Runs tables of inputs through `normalize`, `encode` and `decode`, with SCOPED_TRACE naming the
 * row that fails. Together the tables fix where cleaning happens: `encode` normalizes before it
 * writes JSON and gives nullopt when no tag is left, while `decode` returns stored strings as they
 * stand and an empty list for text it cannot use.
 */
#include "database/PlaylistTags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Tags = std::vector<std::string>;

TEST(PlaylistTags, NormalizeTrimsOneHashAndDropsBlanksAndCaseDuplicates) {
    // "  #Rock " becomes "Rock", so "rock" is a duplicate and the first spelling stays. "##jazz"
    // loses one hash only and so differs from "Jazz".
    const struct {
        const char* name;
        Tags input;
        Tags expected;
    } cases[] = {
        {"mixed", {"  #Rock ", "rock", "##jazz", "# ", "", "Jazz"}, {"Rock", "#jazz", "Jazz"}},
        {"non-ASCII blanks and case", {"\u3000Éte\u00a0", "ÉTE", "\n#\tSoul\n"}, {"Éte", "Soul"}},
        {"composed and decomposed spellings are one tag",
         {"Caf\u00e9", "cafe\u0301"},
         {"Caf\u00e9"}},
        {"inner spaces stay", {"lo  fi", "lo fi"}, {"lo  fi", "lo fi"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlaylistTags::normalize(row.input), row.expected);
    }
}

TEST(PlaylistTags, EncodeStoresCompactJsonWithEscapedSlashes) {
    const struct {
        const char* name;
        Tags input;
        std::optional<std::string> expected;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"only blanks", {"  ", "#"}, std::nullopt},
        {"slash", {"a/b"}, R"(["a\/b"])"},
        {"several", {" #Rock", "Jazz \"Live\"", "été"}, R"(["Rock","Jazz \"Live\"","été"])"},
        {"not UTF-8", {"bad\xff"}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlaylistTags::encode(row.input), row.expected);
    }
}

TEST(PlaylistTags, DecodeReadsOnlyArraysOfStringsAndDoesNotNormalize) {
    // One element that is not a string discards the whole array: `["a",1]` gives no tags, not "a".
    const struct {
        std::optional<std::string> stored;
        Tags expected;
    } cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"rock", {}},
        {"[1,2]", {}},
        {R"(["a",1])", {}},
        {R"({"a":"b"})", {}},
        {R"([" a "])", {" a "}},
        {R"(["a\/b","Rock","rock"])", {"a/b", "Rock", "rock"}},
        {"[\"bad\xff\"]", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored.value_or("(NULL)"));
        EXPECT_EQ(PlaylistTags::decode(row.stored), row.expected);
    }
    // The round trip needs tags that are normalized already, as `encode` would change others.
    Tags tags{"Rock", "a/b", "été"};
    EXPECT_EQ(PlaylistTags::decode(PlaylistTags::encode(tags)), tags);
}

} // namespace
} // namespace vorrata
