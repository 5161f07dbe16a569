/*
 * Checks search from text folding up to ranked results. Folding reduces names and queries to one
 * plain form; the index keeps the folded words of each item that has a word in its name; a search
 * matches the start of those words, ranks the hits and cuts them at a limit. Small tables fix the
 * individual rules, and a deliberately simple second search in this document then serves as the
 * reference for many generated names, queries and limits. Both searches share the folding and the
 * character count, so errors in those only show in the tests made for them.
 */
#include "library/LibrarySearch.h"

#include "base/UnicodeText.h"
#include "library/RandomSource.h"
#include "library/SearchFolding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

namespace vorrata {
namespace {

// Subtitle and art path stay empty here; the last argument is the secondary text, which a search
// does match.
SearchItem item(std::string id, std::string name, std::optional<std::string> secondary = {},
                SearchItemType type = SearchItemType::Song) {
    return SearchItem{std::move(id), type,         std::move(name),
                      std::nullopt,  std::nullopt, std::move(secondary)};
}

// Keeps the order of the results, so comparing these ids checks the ranking as well as which items
// were found.
std::vector<std::string> idsOf(const std::vector<SearchResult>& results) {
    std::vector<std::string> ids;
    for (const auto& result : results) {
        ids.push_back(result.item.id);
    }
    return ids;
}

TEST(SearchFolding, FoldsCaseMarksWidthAndSpecialLetters) {
    // Some literals are cut in two after a hex escape because the escape takes in every hex digit
    // that follows: "\x9F" directly before "e" would be read as one longer number.
    static const struct {
        const char* text;
        const char* folded;
    } rows[] = {
        {"Love Song", "love song"},
        {"Beyonc\xC3\xA9", "beyonce"},
        {"BEYONC\xC3\x89", "beyonce"},
        {"Beyonce\xCC\x81", "beyonce"}, // decomposed input
        {"Stra\xC3\x9F"
         "e",
         "strasse"},
        {"\xC3\x86r\xC3\xB8", "aero"}, // Ærø
        {"\xC5\x92uvre", "oeuvre"},    // Œuvre
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "lodz"},                      // Łódź
        {"\xC3\x9E\xC3\xB3r", "thor"}, // Þór
        {"\xC4\x90\xC3\xB0", "dd"},    // Đð
        {"\xC4\xB1"
         "I\xC4\xB0",
         "iii"},                                         // ıIİ
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", "abc"}, // full-width ＡＢＣ
        {"a\xE3\x80\x80"
         "b",
         "a b"},                                      // ideographic space
        {"\xEF\xBD\xB6\xEF\xBE\x9E", "\xE3\x82\xAB"}, // half-width ｶﾞ → カ
        {"\xE3\x82\xAC", "\xE3\x82\xAB"},             // ガ → カ, like ｶﾞ
        {"AC/DC", "ac/dc"},
        {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
         "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"}, // Αθήνα
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"}, // ΟΔΟΣ → οδοσ, as are οδος and οδοσ
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
         "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},             // οδος (final sigma)
        {"\xE1\xBE\xBC\xE1\xBE\xB3", "\xCE\xB1\xCE\xB1"}, // ᾼᾳ: the iota subscript is a mark
        {"\xEF\xAC\x81le", "file"},                       // ﬁle: ligatures are spelled out
        {"Bad\xFF"
         "Byte",
         "bad\xEF\xBF\xBD"
         "byte"}, // not UTF-8: U+FFFD
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(SearchFolding::fold(row.text), row.folded);
    }
}

TEST(SearchFolding, LatinTextFoldsTheSameWithOrWithoutOtherScripts) {
    // A Greek letter sends the whole text through the general path; the Latin part must
    // come out as it does on its own.
    static const char* const rows[] = {
        "Beyonc\xC3\xA9 Stra\xC3\x9F"
        "e \xC3\x86r\xC3\xB8 \xC5\x92uvre \xC5\x81\xC3\xB3"
        "d\xC5\xBA",
        "\xC4\xB0stanbul \xC4\xB1\xC4\xB1 \xC7\x85ungla \xC3\x9E\xC3\xB3r \xC3\x90\xC3\xB0",
        "Ne\xCC\x81"
        "e \xCC\x81x 1\xCD\x85 \xC2\xA0 \xC9\x90\xCA\xB0",
        "Dvo\xC5\x99\xC3\xA1k \xC8\x98tefan \xC4\x9E \xC5\xBD \xC3\x85\xC3\x84\xC3\x96",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        // The added letter is a capital omega, which folds to a small one. The expected text is
        // the row folded by itself plus that small omega, so this compares the two paths with each
        // other and does not say what either should give.
        EXPECT_EQ(SearchFolding::fold(std::string(row) + " \xCE\xA9"),
                  SearchFolding::fold(row) + " \xCF\x89");
    }
}

TEST(LibrarySearch, EveryQueryWordMustBeginSomeWord) {
    // The items "blank" and "empty" have a secondary text that would match "love", but no word in
    // their name, so no query may find them.
    const std::vector<SearchItem> items{
        item("love", "Love Song"),
        item("acdc", "AC/DC"),
        item("guns", "Guns N' Roses"),
        item("bey", "Beyonc\xC3\xA9"),
        item("str", "Stra\xC3\x9F"
                    "e"),
        item("aero", "\xC3\x86r\xC3\xB8"),
        item("oeuvre", "\xC5\x92uvre"),
        item("lodz", "\xC5\x81\xC3\xB3"
                     "d\xC5\xBA"),
        item("wide", "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3"),
        item("lower", "beyonce"),
        item("blank", "   ", "love song"),
        item("empty", "", "love"),
        item("bad", "Bad\xFF"
                    "Byte"),
        item("odos", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), // ΟΔΟΣ
    };
    const auto index = LibrarySearch::entries(items);
    // Words match from their start only and in any order: "lo" finds Love and Łódź, "ove" finds
    // nothing, and "song love" finds "Love Song". A slash does not split a word, so "AC/DC" is
    // found by "ac" but not by "dc". In "love x" the x begins no word, and one failing word
    // rejects the item.
    static const struct {
        const char* query;
        std::vector<std::string> found;
    } rows[] = {
        {"lo", {"love", "lodz"}},
        {"ove", {}},
        {"song love", {"love"}},
        {"love x", {}},
        {"beyonce", {"bey", "lower"}},
        {"BEYONC\xC3\x89", {"bey", "lower"}},
        {"strasse", {"str"}},
        {"aero", {"aero"}},
        {"oeuvre", {"oeuvre"}},
        {"lodz", {"lodz"}},
        {"abc", {"wide"}},
        {"ac", {"acdc"}},
        {"ac/dc", {"acdc"}},
        {"dc", {}},
        {"n'", {"guns"}},
        {"roses guns", {"guns"}},
        {"", {}},
        {"   \t ", {}},
        {"bad\xFF", {"bad"}},
        {"bad\xFE", {"bad"}},                           // any bad byte is U+FFFD, on both sides
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", {"odos"}}, // οδοσ
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", {"odos"}}, // οδος
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        // The limit is far above the number of items, so nothing is cut. Ranking is not tested
        // here, so both lists are sorted before they are compared.
        auto found = idsOf(LibrarySearch::search(row.query, 250, index));
        std::sort(found.begin(), found.end());
        auto expected = row.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
    EXPECT_EQ(index.size(), items.size() - 2) << "wordless names are left out";
}

TEST(LibrarySearch, RanksByWordPositionThenLengthThenFoldedName) {
    // Three names match at word 0 and are ordered by length: "Love" has 4 characters, "Loveless" 8
    // and "Love Song" 9. "Crazy Love" matches at word 1 and comes last, though it is only one
    // character longer than "Love Song".
    const auto results =
        LibrarySearch::searchItems("love", {item("crazy", "Crazy Love"), item("song", "Love Song"),
                                            item("less", "Loveless"), item("love", "Love")});
    EXPECT_EQ(idsOf(results), (std::vector<std::string>{"love", "less", "song", "crazy"}));
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].matchedWordIndex, 0);
    EXPECT_EQ(results[3].matchedWordIndex, 1);

    // Characters are counted before folding: "Straße" has six, "Strasse" seven.
    EXPECT_EQ(idsOf(LibrarySearch::searchItems(
                  "stras", {item("long", "Strasse"), item("short", "Stra\xC3\x9F"
                                                                   "e")})),
              (std::vector<std::string>{"short", "long"}));
    // Equal position and length: the folded name decides, by code point.
    EXPECT_EQ(idsOf(LibrarySearch::searchItems("a", {item("2", "Ab"), item("1", "Aa")})),
              (std::vector<std::string>{"1", "2"}));
    // All keys equal: the order the items were given in.
    EXPECT_EQ(idsOf(LibrarySearch::searchItems(
                  "x", {item("first", "X"), item("second", "x"), item("third", "X")})),
              (std::vector<std::string>{"first", "second", "third"}));
}

TEST(LibrarySearch, SecondaryMatchesRankAfterEveryNameMatch) {
    // "late" has both query words in its name, at words 4 and 5, and takes the smaller index. The
    // other two need their secondary text for one query word, which gives them the largest index
    // even though the other word matches at name word 0. They tie at four characters, so "abba"
    // comes before "gold".
    const auto results =
        LibrarySearch::searchItems("abba gold", {item("secondary", "Gold", "ABBA"),
                                                 item("late", "The Very Best Of Abba Golden Hits"),
                                                 item("both", "Abba", "Gold Collection")});
    EXPECT_EQ(idsOf(results), (std::vector<std::string>{"late", "both", "secondary"}));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].matchedWordIndex, 4);
    EXPECT_EQ(results[1].matchedWordIndex, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(results[2].matchedWordIndex, std::numeric_limits<int64_t>::max());
    // Subtitle and art path are never matched.
    EXPECT_TRUE(LibrarySearch::searchItems("hidden", {SearchItem{"1", SearchItemType::Album, "Name",
                                                                 "hidden", "hidden", std::nullopt}})
                    .empty());
}

TEST(LibrarySearch, LimitKeepsTheBestHits) {
    std::vector<SearchItem> items;
    for (int i = 0; i < 30; ++i) {
        items.push_back(item("late" + std::to_string(i), "x love"));
    }
    // The best item goes in last, so a search that stopped at the first hits to fill the limit
    // would miss it.
    items.push_back(item("best", "love"));
    const auto index = LibrarySearch::entries(items);
    EXPECT_TRUE(LibrarySearch::search("love", 0, index).empty());
    EXPECT_TRUE(LibrarySearch::search("love", -3, index).empty());
    EXPECT_EQ(idsOf(LibrarySearch::search("love", 1, index)), (std::vector<std::string>{"best"}));
    const auto two = idsOf(LibrarySearch::search("love", 2, index));
    // The thirty other names are identical, so their tie falls back to the order given and "late0"
    // takes second place.
    EXPECT_EQ(two, (std::vector<std::string>{"best", "late0"}));
    EXPECT_EQ(LibrarySearch::search("love", 1000, index).size(), 31u);
    EXPECT_TRUE(LibrarySearch::entries({}).isEmpty());
}

// The ranking spelled out the plain way: every item tested, every hit sorted stably by word
// position, characters and folded name, then cut. Names here hold only ASCII spaces.
std::vector<SearchResult> plainSearch(std::string_view query, int64_t limit,
                                      const std::vector<SearchItem>& items) {
    // Folds before splitting, so that spaces which fold to a plain space also separate words.
    const auto wordsOf = [](std::string_view text) {
        std::istringstream in{SearchFolding::fold(text)};
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        return words;
    };
    const auto queryWords = wordsOf(query);
    // Points into the caller's items, which outlive the hits; the item is copied only when the
    // results are built.
    struct Hit {
        int64_t position;
        size_t characters;
        std::string folded;
        const SearchItem* item;
    };
    std::vector<Hit> hits;
    for (const SearchItem& item : items) {
        const auto name = wordsOf(item.name);
        const auto secondary = item.secondary ? wordsOf(*item.secondary) : decltype(name){};
        // Gives the index of the first word that starts with q, or the number of words if none
        // does, which is why callers compare it with the size.
        const auto firstBegun = [](const std::vector<std::string>& words, const std::string& q) {
            return std::find_if(words.begin(), words.end(),
                                [&](const std::string& word) { return word.starts_with(q); }) -
                   words.begin();
        };
        // The largest value is the starting point for taking the minimum, and also the rank of a
        // hit that needed the secondary text.
        int64_t position = std::numeric_limits<int64_t>::max();
        bool found = !name.empty() && !queryWords.empty();
        bool secondaryOnly = false;
        for (const auto& q : queryWords) {
            // The name is tried first, and the secondary text only counts for a query word the
            // name lacks. One such word is enough to set secondaryOnly for the whole item,
            // whatever position the other words reached.
            if (const auto at = firstBegun(name, q); at < static_cast<ptrdiff_t>(name.size())) {
                position = std::min<int64_t>(position, at);
            } else if (firstBegun(secondary, q) < static_cast<ptrdiff_t>(secondary.size())) {
                secondaryOnly = true;
            } else {
                found = false;
            }
        }
        if (found) {
            // Length is counted on the original name and not the folded one, since folding can add
            // characters, as ß becomes ss.
            hits.push_back({secondaryOnly ? std::numeric_limits<int64_t>::max() : position,
                            graphemeCount(item.name), SearchFolding::fold(item.name), &item});
        }
    }
    // Stability is what keeps full ties in the order of the items. Comparing the folded strings
    // byte by byte gives code point order, because UTF-8 keeps that order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.position, a.characters, a.folded) <
               std::tie(b.position, b.characters, b.folded);
    });
    std::vector<SearchResult> results;
    // The comparison is signed, so a limit of zero or less gives no results.
    for (size_t i = 0; i < hits.size() && static_cast<int64_t>(i) < limit; ++i) {
        results.push_back({*hits[i].item, hits[i].position});
    }
    return results;
}

TEST(LibrarySearch, RanksAndCutsLikeAPlainSortOfEveryHit) {
    // Few distinct words, so that positions, lengths and folded names tie often, and
    // small limits, so that a pass may stop early.
    static const char* const vocabulary[] = {
        "Love",
        "love",
        "LOVE",
        "lo",
        "L\xC3\xB8ve",
        "lovely",
        "song",
        "So",
        "a",
        "ab",
        "Ab",
        "b",
        "Stra\xC3\x9F"
        "e",
        "Strasse",
        "x",
        "of",
    };
    const auto random = makeSeededRandom(11);
    // Joins one to `most` words. The word count is drawn once, in the loop's first clause; drawing
    // it in the condition would change the limit on every turn.
    const auto phrase = [&](uint64_t most) {
        std::string text;
        for (uint64_t i = 0, count = 1 + random->below(most); i < count; ++i) {
            text +=
                (i > 0 ? " " : "") + std::string(vocabulary[random->below(std::size(vocabulary))]);
        }
        return text;
    };
    std::vector<SearchItem> items;
    for (int i = 0; i < 600; ++i) {
        std::optional<std::string> secondary;
        if (random->below(3) == 0) {
            secondary = phrase(3);
        }
        // Some names are only spaces. The index drops them, so an entry's place in the index is
        // not its place in items, and results must still carry the right item.
        items.push_back(item(std::to_string(i), random->below(8) == 0 ? "   " : phrase(4),
                             std::move(secondary)));
    }
    const auto index = LibrarySearch::entries(items);
    for (const char* query :
         {"l", "lo", "love", "LOVE lo", "lov so", "s", "so lo", "a", "ab", "b a", "stras",
          "l\xC3\xB8ve", "x", "of x", "lovely song", "zz", "a b x", "song love a"}) {
        // The largest int64_t asks for every hit, and would expose a search that adds to the limit
        // and overflows.
        for (const int64_t limit : {int64_t{1}, int64_t{7}, int64_t{40}, int64_t{250},
                                    std::numeric_limits<int64_t>::max()}) {
            SCOPED_TRACE(std::string(query) + " limit " + std::to_string(limit));
            const auto expected = plainSearch(query, limit, items);
            const auto found = LibrarySearch::search(query, limit, index);
            // Ids alone make a shorter failure message; the next check also covers the matched
            // word index and the rest of the item.
            EXPECT_EQ(idsOf(found), idsOf(expected));
            EXPECT_EQ(found, expected);
        }
    }
}

// Every byte prefix of long words, and each with its last byte changed, finds what a plain
// test of every word finds: the first bytes and the longer prefixes the index keeps of its
// words only ever turn away entries that cannot match.
TEST(LibrarySearch, PrefixesOfEveryLengthFindWhatAPlainTestFinds) {
    // The items share long beginnings, such as "lovel" in three of them and "stra" in two, so many
    // prefixes agree for several bytes before one of the words drops out.
    const std::vector<SearchItem> items{
        item("1", "Loveliness"),
        item("2", "lovelorn Stra\xC3\x9F"
                  "enbahnen"),
        item("3",
             "\xC3\x9C"
             "berlandstra\xC3\x9F"
             "e",
             "Lovelace"),
        item("4", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC"), // 東京タワー
        item("5", "strand love"),
    };
    const auto index = LibrarySearch::entries(items);
    for (const char* word : {"loveliness", "lovelorn", "strassenbahnen", "uberlandstrasse",
                             "lovelace", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF"}) {
        const std::string text(word);
        // Counts bytes, not characters, so a prefix of the Japanese word can end inside a
        // character. The broken end folds to U+FFFD in both searches, which still have to agree.
        for (size_t length = 1; length <= text.size(); ++length) {
            std::string prefix = text.substr(0, length);
            std::string changed = prefix;
            // Falls back to 'z' when the byte is already 'q', so the changed query does differ
            // from the prefix.
            changed.back() = changed.back() == 'q' ? 'z' : 'q';
            // Pairing with "love" puts the prefix second and the changed word first, so a word is
            // tested in either place of a longer query.
            for (const std::string& query :
                 {prefix, changed, "love " + prefix, changed + " love"}) {
                SCOPED_TRACE(query);
                EXPECT_EQ(idsOf(LibrarySearch::search(query, 250, index)),
                          idsOf(plainSearch(query, 250, items)));
            }
        }
    }
}

TEST(LibrarySearch, IndexHoldsTheFoldedWordsAndCounts) {
    const auto index = LibrarySearch::entries({item("1", "  Guns N' Roses\t",
                                                    "Appetite\xC2\xA0"
                                                    "For  Destruction")});
    // Leading, doubled and no-break spaces yield no empty words, but the count and the sort name
    // keep the outer spaces: 2 spaces, 13 characters of "Guns N' Roses" and a tab make 16.
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.nameWords(0), (std::vector<std::string_view>{"guns", "n'", "roses"}));
    EXPECT_EQ(index.secondaryWords(0),
              (std::vector<std::string_view>{"appetite", "for", "destruction"}));
    EXPECT_EQ(index.nameCount(0), 16);
    EXPECT_EQ(index.sortName(0), "  guns n' roses\t");
    EXPECT_EQ(index.item(0).id, "1");
}

TEST(SearchResult, IdsAndTypeTexts) {
    // The type is part of the result's id, so an album and a song that both have the id "42" stay
    // distinct.
    EXPECT_EQ((SearchResult{item("42", "A", {}, SearchItemType::Album), 0}.id()), "album-42");
    for (const auto type : {SearchItemType::Song, SearchItemType::Album, SearchItemType::Artist,
                            SearchItemType::Playlist}) {
        EXPECT_EQ(searchItemTypeFromText(searchItemTypeText(type)), type);
    }
    EXPECT_EQ(searchItemTypeFromText("Song"), std::nullopt);
    EXPECT_EQ(searchItemTypeFromText("songs"), std::nullopt);

    // The same é written as one code point and as e plus a combining accent. Since the items
    // compare equal, their hashes must match too, or a hash container would treat them as two.
    const SearchItem composed = item("1", "Beyonc\xC3\xA9");
    const SearchItem decomposed = item("1", "Beyonce\xCC\x81");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
    EXPECT_NE(composed, item("1", "Beyonc\xC3\xA9", "x"));
}

} // namespace
} // namespace vorrata
