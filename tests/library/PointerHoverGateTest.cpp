/*
 * Refuses hover at the spot where the pointer lay at the last key press, until a hover comes from
 * anywhere else. The gate starts open, and the hover that opens it also clears the recorded place.
 */
#include "library/PointerHoverGate.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Point = PointerHoverGate::Point;

TEST(PointerHoverGate, RefusesHoverOnlyWhereTheLastKeyPressLeftThePointer) {
    PointerHoverGate gate;
    EXPECT_TRUE(gate.allowsHover({10, 20}));
    EXPECT_TRUE(gate.allowsHover({0, 0}));

    gate.noteKeyPress({10, 20});
    // A refusal does not use up the recorded place, so asking again is refused again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(gate.allowsHover({10, 20}));
    }
    EXPECT_EQ(gate.pointerAtLastKey(), Point(10, 20));
    // The comparison is exact: a difference of 0.0001 in y already counts as a move.
    EXPECT_TRUE(gate.allowsHover({10, 20.0001}));
    EXPECT_EQ(gate.pointerAtLastKey(), std::nullopt);
    EXPECT_TRUE(gate.allowsHover({10, 20})) << "once open, the old place counts again";
}

TEST(PointerHoverGate, ALaterKeyPressReplacesTheRecordedPlace) {
    PointerHoverGate gate;
    gate.noteKeyPress({10, 20});
    gate.noteKeyPress({30, 40});
    EXPECT_FALSE(gate.allowsHover({30, 40}));
    EXPECT_TRUE(gate.allowsHover({10, 20}));
    gate.noteKeyPress({5, 5});
    EXPECT_TRUE(gate.allowsHover({6, 5})) << "either coordinate differing opens the gate";
}

} // namespace
} // namespace vorrata
