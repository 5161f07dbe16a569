/*
 * Checks that a window's rectangle survives a restart and ends up where the screens can show it.
 * One test sends rectangles through a real file with store and restored, one gives fitted a table
 * of rectangles directly, and one writes JSON by hand and reads it with restored. They share one
 * layout of two screens, and nullopt is the answer whenever there is no usable rectangle.
 */
#include "ui/shell/WindowPlacement.h"

#include "base/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// The screens touch at x = 1920 and together end at x = 3200. Order matters: strays are brought
// onto the first entry.
const std::vector<QRect> kTwoScreens = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};

// A rectangle stored at quit comes back from the file at the next start, fitted to the screens.
TEST(WindowPlacement, ComesBackFromTheFileOfTheLastRun) {
    const auto file = test::makeTemporaryFolder("placement") / "defaults.json";
    {
        // This object ends with the inner scope, so the read further down cannot lean on what it
        // held in memory.
        UserDefaults defaults(file);
        EXPECT_EQ(WindowPlacement::restored(defaults, kTwoScreens), std::nullopt)
            << "nothing stored: the window opens at its first size";
        WindowPlacement::store(defaults, QRect(-8, 40, 1200, 800));
    }
    UserDefaults again(file);
    EXPECT_EQ(WindowPlacement::restored(again, kTwoScreens), QRect(-8, 40, 1200, 800))
        << "a frame's border past the screen's edge is where the person left it";
    WindowPlacement::store(again, QRect(2000, 30, 1100, 780));
    // The file is opened a second time while the storing object is still alive, so a store that
    // waited for the destructor would fail here.
    EXPECT_EQ(WindowPlacement::restored(UserDefaults(file), kTwoScreens),
              QRect(2000, 30, 1100, 780));
}

TEST(WindowPlacement, ARectangleOffEveryScreenComesOntoTheFirst) {
    struct Row {
        const char* name;
        QRect stored;
        std::optional<QRect> placed;
    };
    // Overlapping a screen keeps the place, but a top edge above the screens is still pulled down.
    // A stray moves only as far as needed: x = 3400 becomes 1920 - 1200 = 720 with y = 200 kept,
    // and y = 500 becomes 1050 - 800 = 250.
    const Row rows[] = {
        {"on the first screen", QRect(100, 80, 1200, 800), QRect(100, 80, 1200, 800)},
        {"on the second screen", QRect(2100, 10, 1100, 900), QRect(2100, 10, 1100, 900)},
        {"across both", QRect(1500, 100, 1200, 800), QRect(1500, 100, 1200, 800)},
        {"title bar above the screens", QRect(200, -300, 1200, 800), QRect(200, 0, 1200, 800)},
        {"on a third screen that is gone", QRect(3400, 200, 1200, 800), QRect(720, 200, 1200, 800)},
        {"left of every screen", QRect(-1500, 500, 1200, 800), QRect(0, 250, 1200, 800)},
        {"larger than the first screen", QRect(-3000, 0, 2500, 1400), QRect(0, 0, 1920, 1050)},
        {"empty", QRect(100, 100, 0, 800), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WindowPlacement::fitted(row.stored, kTwoScreens), row.placed);
    }
    EXPECT_EQ(WindowPlacement::fitted(QRect(0, 0, 100, 100), {}), std::nullopt) << "no screen";
}

// A file edited by hand, or written by a later version, opens the window at its first size.
TEST(WindowPlacement, WhatIsNoRectangleIsIgnored) {
    const auto folder = test::makeTemporaryFolder("placement-bad");
    const std::string cases[] = {
        R"({"windowGeometry": ["10", "20", "1200"]})",
        R"({"windowGeometry": ["10", "20", "1200", "800", "5"]})",
        R"({"windowGeometry": ["10", "20", "1200", "-800"]})",
        R"({"windowGeometry": ["10", "20", "0", "800"]})",
        R"({"windowGeometry": ["10", "20", "1200px", "800"]})",
        R"({"windowGeometry": ["10", "20", "99999999999", "800"]})",
        R"({"windowGeometry": ["", "20", "1200", "800"]})",
        R"({"windowGeometry": "10 20 1200 800"})",
    };
    int n = 0;
    for (const std::string& json : cases) {
        SCOPED_TRACE(json);
        const auto file = folder / ("defaults" + std::to_string(n++) + ".json");
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before it is read.
        std::ofstream(file) << json;
        EXPECT_EQ(WindowPlacement::restored(UserDefaults(file), kTwoScreens), std::nullopt);
    }
}

} // namespace
} // namespace vorrata
