/*
 * Checks the row list that scopeRows builds from picks, a search text and the ticked ids, and the
 * labels that countDetail makes. A helper flattens the rows to ids, so each case compares order,
 * filtering and divider as one vector.
 */
#include "ui/devices/ScopeRows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using testing::ElementsAre;

// The rows as ids, "|" for the divider.
std::vector<std::string> shown(const std::vector<ScopePick>& picks, std::string_view search,
                               const std::unordered_set<std::string>& ticked) {
    std::vector<std::string> ids;
    for (const auto& row : scopeRows(picks, search, ticked)) {
        // The divider is the row whose pick is null, so the pointer is tested before its id is
        // read.
        ids.push_back(row.pick != nullptr ? row.pick->id : "|");
    }
    return ids;
}

TEST(ScopeRows, TickedFirstThenADividerThenTheRest) {
    const std::vector<ScopePick> picks{
        makeScopePick("s1", "Café del Mar", "Énigma"), makeScopePick("s2", "Blue", "Joni"),
        makeScopePick("s3", "Ocean", "Café Tacvba"), makeScopePick("s4", "Río", "Duran")};
    struct Case {
        const char* search;
        std::unordered_set<std::string> ticked;
        std::vector<std::string> rows;
    };
    // The divider needs rows on both sides of it: with nothing ticked or everything ticked it is
    // absent. A ticked pick that the search hides does not count either, so "enigma" with s2
    // ticked gives plain s1.
    const Case cases[] = {
        {"", {}, {"s1", "s2", "s3", "s4"}},
        {"", {"s3"}, {"s3", "|", "s1", "s2", "s4"}},
        {"", {"s1", "s2", "s3", "s4"}, {"s1", "s2", "s3", "s4"}},
        {" \n ", {"s2"}, {"s2", "|", "s1", "s3", "s4"}},
        // Every kind of white space around the query goes: no-break, ideographic, line breaks.
        {"\u00A0\u3000\u2028", {"s2"}, {"s2", "|", "s1", "s3", "s4"}},
        {"\u00A0blue\u3000\u0085", {}, {"s2"}},
        // Folded: no case, no accents; the detail is searched too.
        {"CAFE", {}, {"s1", "s3"}},
        {"rio", {"s4"}, {"s4"}},
        {"enigma", {"s2"}, {"s1"}},
        {"zzz", {"s1"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(picks, c.search, c.ticked), c.rows) << "search '" << c.search << "'";
    }
}

TEST(ScopeRows, CountsTakeThePluralUnlessOne) {
    EXPECT_EQ(countDetail(0, "track"), "0 tracks");
    EXPECT_EQ(countDetail(1, "track"), "1 track");
    EXPECT_EQ(countDetail(2, "album"), "2 albums");
}

} // namespace
} // namespace vorrata
