/*
 * Calls the settings screen's stateless rules with fixed inputs and compares the exact text,
 * number or flag they return. The header flicker is the part with state: it runs on a manual
 * clock, and its changes are recorded with their times, so the whole rhythm can be compared as a
 * list.
 */
#include "ui/settings/SettingsRules.h"

#include "support/ManualClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

TEST(SettingsScreenRules, StepperBoundsAndSteps) {
    struct Case {
        int limit;
        bool down;
        bool up;
    };
    // Down needs a limit above 5 and up one below 100. Values outside that range can occur,
    // because loading does not clamp a stored limit, and they step only back towards it: 3 goes
    // up, 250 goes down.
    const std::vector<Case> cases{{5, false, true}, {6, true, true},    {37, true, true},
                                  {99, true, true}, {100, true, false}, {250, true, false},
                                  {3, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(SettingsRulesObject::canStepDown(c.limit), c.down);
        EXPECT_EQ(SettingsRulesObject::canStepUp(c.limit), c.up);
    }
    // A step is a plain 5, with no rounding to a multiple.
    EXPECT_EQ(SettingsRulesObject::stepDown(37), 32);
    EXPECT_EQ(SettingsRulesObject::stepUp(37), 42);
}

TEST(SettingsScreenRules, LoudnessSummaryInEnglish) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        bool running;
        int64_t done, total, pending, measured;
        const char* text;
    };
    // While running, a total of 0 drops the counts even with 9 pending; otherwise the noun follows
    // the total, as in 0 of 1 track. When not running, a positive pending count hides the measured
    // one, and a negative one is treated as none.
    const std::vector<Case> cases{
        {true, 0, 0, 9, 9, "Measuring tracks"},
        {true, 25, 1840, 0, 0, "Measuring 25 of 1,840 tracks"},
        {true, 0, 1, 0, 0, "Measuring 0 of 1 track"},
        {false, 0, 0, 3, 0, "3 tracks not measured yet"},
        {false, 0, 0, 1, 50, "1 track not measured yet"},
        {false, 0, 0, 0, 1, "1 track measured"},
        {false, 0, 0, 0, 0, "0 tracks measured"},
        {false, 0, 0, -2, 12045, "12,045 tracks measured"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsRules::loudnessSummary(c.running, c.done, c.total, c.pending, c.measured,
                                                 english)
                      .toStdString(),
                  c.text);
    }
    // Only the digit grouping follows the locale; a total of 0 is still printed.
    EXPECT_EQ(SettingsRules::lyricsProgress(1204, 0, english), "Finding lyrics: 1,204 of 0");
    EXPECT_EQ(SettingsRules::lyricsProgress(1204, 0, QLocale(QLocale::German)),
              "Finding lyrics: 1.204 of 0");
}

TEST(SettingsScreenRules, RingsVersionAndCursor) {
    EXPECT_EQ(SettingsRulesObject::swatchRingWidth("aqua", "aqua"), 2.5);
    EXPECT_EQ(SettingsRulesObject::swatchRingWidth("red", "aqua"), 0.0);
    EXPECT_EQ(SettingsRulesObject::swatchRingColor("white"), "#000000");
    EXPECT_EQ(SettingsRulesObject::swatchRingColor("magenta"), "#F5F5F5");
    EXPECT_EQ(SettingsRulesObject::iconRingWidth("black", "black"), 2.0);
    EXPECT_EQ(SettingsRulesObject::iconRingColor("magenta", "black"), "#2A2A2A");
    // The match is exact: signedInPendingProfile begins with the same word and must not show a
    // profile.
    EXPECT_TRUE(SettingsRulesObject::profileShown("signedIn"));
    for (const char* state : {"signedOut", "signedInPendingProfile", "working"}) {
        EXPECT_FALSE(SettingsRulesObject::profileShown(state)) << state;
    }
    EXPECT_TRUE(SettingsRulesObject::lyricsLineShown(true, true));
    EXPECT_FALSE(SettingsRulesObject::lyricsLineShown(false, true));
    EXPECT_EQ(SettingsRulesObject::refreshLabel(true), "Scanning...");
    // Refresh while scanning: disabled yet busy, so drawn whole with its indicator.
    EXPECT_EQ(SettingsRulesObject::capsuleOpacity(false, true), 1.0);
    EXPECT_EQ(SettingsRulesObject::capsuleOpacity(true, false), 1.0);
    EXPECT_EQ(SettingsRulesObject::capsuleOpacity(false, false), 0.5);
    EXPECT_EQ(SettingsRulesObject::measureLabel(false), "Normalize Library");

    // The version is global to the process, so it is put back for later tests. An empty one shows
    // as a question mark.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion({});
    EXPECT_EQ(SettingsRules::appVersionString(), "?");
    QCoreApplication::setApplicationVersion("0.1.1");
    EXPECT_EQ(SettingsRules::appVersionString(), "0.1.1");
    QCoreApplication::setApplicationVersion(before);

    // Lit during the first half of each second, judged by the fraction alone: 0.49 is lit, 0.5 is
    // not, and the large value is dark because of its .75.
    const std::vector<std::pair<double, bool>> cursor{{0.0, true},  {0.49, true},
                                                      {0.5, false}, {0.99, false},
                                                      {1.0, true},  {1700000000.75, false}};
    for (const auto& [seconds, lit] : cursor) {
        EXPECT_EQ(SettingsRules::cursorLit(seconds), lit) << seconds;
    }
}

TEST(SettingsScreenRules, HeaderFlickersWhileActiveAndStopsAtOnce) {
    test::ManualClock clock;
    HeaderFlicker header(clock);
    std::vector<std::pair<int64_t, bool>> changes;
    QObject::connect(&header, &HeaderFlicker::litChanged, [&] {
        changes.emplace_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count(),
            header.lit());
    });
    // Activation signals nothing here, since the header is lit already; the first recorded change
    // is the dark one at 80.
    header.setActive(true);
    // A cycle is 260 ms of flicker plus 3000 ms of glow, so the second repeats the first 3260 ms
    // later: 80 becomes 3340.
    clock.advance(3260ms * 2);
    // One cycle: lit already, off at 80, on at 140, off at 180, on at 260, then 3 s of glow.
    const std::vector<std::pair<int64_t, bool>> twoCycles{
        {80, false},   {140, true},  {180, false},  {260, true},
        {3340, false}, {3400, true}, {3440, false}, {3520, true}};
    EXPECT_EQ(changes, twoCycles);

    // Going inactive mid-pattern ends the loop; a new activation starts from the top.
    changes.clear();
    clock.advance(90ms); // the third pattern has just gone dark
    // Two cycles end at 6520, so dark falls at 6600 while the clock stands at 6610.
    EXPECT_EQ(changes, (std::vector<std::pair<int64_t, bool>>{{6600, false}}));
    header.setActive(false);
    clock.advance(10s);
    EXPECT_EQ(changes.size(), 1u);
    header.setActive(true);
    EXPECT_TRUE(header.lit());
}

} // namespace
} // namespace vorrata
