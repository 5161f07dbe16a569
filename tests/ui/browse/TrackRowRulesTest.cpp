/*
 * Tables of plain values check the rules behind a track row: which kind of click a press is, where
 * a track list shows disc dividers, and how the row's texts are built. None of it needs a window
 * or a database, as tracks are made in memory with just the fields a rule reads.
 */
#include "ui/kit/TrackRowRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorrata {
namespace {

using Kind = RowClick::Kind;

// Control is looked at first, then shift, and the tap count matters when neither is held. Control
// with shift and two taps is therefore Command, zero taps still gives Single, and three give
// Double.
TEST(ClickKind, ModifiersComeBeforeTheTapCount) {
    const struct {
        bool control;
        bool shift;
        int taps;
        Kind kind;
    } cases[] = {
        {false, false, 0, Kind::Single}, {false, false, 1, Kind::Single},
        {false, false, 2, Kind::Double}, {false, false, 3, Kind::Double},
        {true, false, 1, Kind::Command}, {true, true, 2, Kind::Command},
        {false, true, 1, Kind::Shift},   {false, true, 2, Kind::Shift},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ClickKind::classify(row.control, row.shift, row.taps), row.kind)
            << row.control << row.shift << row.taps;
    }
}

std::vector<Track> discs(std::vector<std::optional<int64_t>> numbers) {
    std::vector<Track> tracks;
    for (const auto& number : numbers) {
        Track track{};
        track.discNumber = number;
        tracks.push_back(track);
    }
    return tracks;
}

// A missing disc number reads as disc 1. {none, 2} gets dividers 1 and 2, while {1, none} is one
// disc and gets none.
TEST(DiscRules, DividersAboveEveryChangeInMultiDiscLists) {
    using Discs = std::vector<std::optional<int64_t>>;
    using Dividers = std::vector<std::optional<int64_t>>;
    const auto none = std::nullopt;
    const struct {
        Discs discs;
        Dividers dividers;
    } cases[] = {
        {{}, {}},
        {{none, none}, {none, none}},
        {{none, 2}, {1, 2}},
        {{1, none}, {none, none}},
        {{1, 1, 2, 2}, {1, none, 2, none}},
        {{2, 1, 2}, {2, 1, 2}},
        {{3}, {none}},
    };
    for (const auto& row : cases) {
        const auto tracks = discs(row.discs);
        Dividers shown;
        for (size_t i = 0; i < tracks.size(); ++i) {
            shown.push_back(DiscRules::discNumber(i, tracks));
        }
        EXPECT_EQ(shown, row.dividers);
        // In a list of several discs the first row has a divider, so the expectation comes from
        // the same table. The size test also keeps row.dividers[0] from being read for the empty
        // list.
        EXPECT_EQ(DiscRules::spansSeveralDiscs(tracks),
                  row.dividers.size() > 1 && row.dividers[0].has_value());
    }
    EXPECT_EQ(DiscRules::dividerText(2), "DISC 2");
}

TEST(TrackRowText, NumbersSecondLinesAndDigitalCase) {
    Track track{};
    EXPECT_EQ(TrackRowText::number(track), "-");
    track.trackNumber = 7;
    EXPECT_EQ(TrackRowText::number(track), "7");
    EXPECT_FALSE(TrackRowText::showsSecondary(""));
    EXPECT_FALSE(TrackRowText::showsSecondary(" \t\n\u00a0"));
    EXPECT_TRUE(TrackRowText::showsSecondary("  word  "));
    EXPECT_EQ(upperCaseWithoutAccents("Caf\u00e9 stra\u00dfe \u00f1"), "CAFE STRASSE N");
    EXPECT_EQ(upperCaseWithoutAccents("istanbul"), "ISTANBUL"); // root locale: no dotted I
}

} // namespace
} // namespace vorrata
