#include "ui/shell/MenuBarState.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

// Runs the event loop's waiting work once: what follows the event being handled.
void nextTurn() {
    QCoreApplication::processEvents();
}

TEST(MenuBarState, PressesAreHeldWhileAMenuIsOpenAndForTheEventThatClosedIt) {
    MenuBarState state;
    QSignalSpy changes(&state, &MenuBarState::holdsPressesChanged);
    EXPECT_FALSE(state.holdsPresses());
    state.menuShown();
    EXPECT_TRUE(state.holdsPresses());
    // Sliding to the next title closes one menu and opens another: held throughout.
    state.menuShown();
    state.menuClosed();
    nextTurn();
    EXPECT_TRUE(state.holdsPresses());
    // The last one closes: the press that closed it still reaches nothing under it.
    state.menuClosed();
    EXPECT_TRUE(state.holdsPresses());
    nextTurn();
    EXPECT_FALSE(state.holdsPresses());
    EXPECT_EQ(changes.count(), 2);
    // A close the bar never opened (nothing open) holds nothing for long.
    state.menuClosed();
    nextTurn();
    EXPECT_FALSE(state.holdsPresses());
}

TEST(MenuBarState, OnlyAMenuClosedUnderThePointerButNotByItsTitleIsStillCountedOpen) {
    MenuBarState state;
    // Escape, or an entry chosen by key, with the pointer on the title.
    EXPECT_TRUE(state.barStillCountsItOpen(true));
    // Closed with the pointer elsewhere: the bar lets it go itself.
    EXPECT_FALSE(state.barStillCountsItOpen(false));
    // Closed by a click on its title: the bar did it.
    state.titlePressed();
    EXPECT_FALSE(state.barStillCountsItOpen(true));
    state.titleReleased();
    EXPECT_FALSE(state.barStillCountsItOpen(true)) << "the click follows the release";
    nextTurn();
    EXPECT_TRUE(state.barStillCountsItOpen(true));
}

} // namespace
} // namespace vorrata
