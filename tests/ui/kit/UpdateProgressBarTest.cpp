/*
 * Checks the text form of a progress bar and the comparison of update phases. The bar is a run of
 * filled and empty cells followed by a blank and a percentage, with the fraction held between 0
 * and 1. Two phases are equal only when they are the same case with the same values.
 */
#include "ui/kit/UpdatePhase.h"
#include "ui/kit/UpdateProgressBar.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace vorrata {
namespace {

// Builds the expected text from cell counts, so that the long rows need not be counted by eye.
std::string bar(int filled, int empty, const char* percent) {
    std::string text;
    for (int i = 0; i < filled; ++i) {
        text += "\u2588";
    }
    for (int i = 0; i < empty; ++i) {
        text += "\u2591";
    }
    return text + " " + percent;
}

// Cells and percent are rounded separately from the fraction. Width 10 at 0.25 is 2.5 cells, so 3
// are filled; width 20 at 0.005 is 0.1 cells, so none is, though 0.5 percent shows as 1%.
TEST(UpdateProgressBar, CellsAndPercentRoundHalfAwayFromZero) {
    static const struct {
        int width;
        double fraction;
        std::string text;
    } rows[] = {
        {10, 0.5, "█████░░░░░ 50%"},
        {10, 0.25, bar(3, 7, "25%")},
        {20, 0.004, bar(0, 20, "0%")},
        {20, 0.005, bar(0, 20, "1%")},
        {10, 1.7, bar(10, 0, "100%")},
        {10, -0.2, bar(0, 10, "0%")},
        {0, 0.5, " 50%"},
        {28, 0.42, bar(12, 16, "42%")},
        // Outside the callers' domain, but defined.
        {-3, 0.5, " 50%"},
        {INT_MIN, 0.5, " 50%"},
        {10, std::numeric_limits<double>::quiet_NaN(), bar(0, 10, "0%")},
        {10, std::numeric_limits<double>::infinity(), bar(10, 0, "100%")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " " << row.fraction);
        EXPECT_EQ(UpdateProgressBar::text(row.width, row.fraction), row.text);
    }
}

TEST(UpdatePhase, EqualOnlyInCaseAndEveryValue) {
    using namespace UpdatePhases;
    EXPECT_EQ(UpdatePhase{Downloading{0.5}}, UpdatePhase{Downloading{0.5}});
    EXPECT_NE(UpdatePhase{Downloading{0.5}}, UpdatePhase{Downloading{0.25}});
    EXPECT_NE(UpdatePhase{Available{"2.1"}}, UpdatePhase{LoadingChangeLog{"2.1"}});
    EXPECT_NE((UpdatePhase{Reviewing{"2.1", "a"}}), (UpdatePhase{Reviewing{"2.1", "b"}}));
    EXPECT_EQ((UpdatePhase{Reviewing{"2.1", "a"}}), (UpdatePhase{Reviewing{"2.1", "a"}}));
    EXPECT_NE(UpdatePhase{Idle{}}, UpdatePhase{Checking{}});
    // A default phase is an Available with default values, not Idle, so code that wants Idle has
    // to name it.
    EXPECT_EQ(UpdatePhase{}, UpdatePhase{Available{}});
    EXPECT_NE(UpdatePhase{Failed{"x"}}, UpdatePhase{Failed{"X"}});
}

} // namespace
} // namespace vorrata
