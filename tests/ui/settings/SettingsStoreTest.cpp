/*
 * Runs the settings model against a real database file and checks what loading makes of stored
 * text, what the setters write, and when signals and hooks fire. Setters change the model at once
 * but write in the background, so a test waits for that work before it reads a row. Rows are read
 * back by a separate query and not through the model, which shows what really reached the file.
 */
#include "ui/shell/SettingsModel.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "database/SettingsStore.h"
#include "../shell/LibraryModelTestSupport.h"
#include "support/ManualClock.h"
#include "support/SqliteText.h"
#include "support/QtPrinters.h"
#include "support/ScopedHome.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Opens an owner of its own on the path as it is now, so it must be called after the test's
// ScopedHome exists.
SettingsBackend libraryBackend() {
    return SettingsBackend::forLibrary(
        std::make_shared<DatabaseOwner>(LibraryPaths::databaseFile()));
}

// The stored text of `key` as the file holds it; absent when no row has it.
std::optional<std::string> stored(const std::string& key) {
    // The count in front tells a missing row from an empty value: "0|" is no row, "1|" is a row
    // holding empty text. The aggregates make the query return a line even when nothing matches.
    const std::string line =
        test::sqlValue(LibraryPaths::databaseFile().string(),
                       "SELECT count(*) || '|' || coalesce(max(value), '') FROM settings "
                       "WHERE key = ?",
                       {key});
    if (line.rfind("0|", 0) == 0) {
        return std::nullopt;
    }
    // Cuts at the first bar only, so a value with bars in it stays whole: "1|a|b" gives "a|b".
    return line.substr(line.find('|') + 1);
}

// A library with no settings rows yet.
void createLibrary() {
    (void)DatabaseOwner(LibraryPaths::databaseFile()).database();
}

TEST(SettingsRules, LoadReadsEachKeyByItsRule) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> rows;
        StoredSettings expected;
    };
    StoredSettings defaults;
    defaults.accent = "magenta";
    auto with = [&](auto change) {
        StoredSettings s = defaults;
        change(s);
        return s;
    };
    // A switch goes off for one exact text, which differs by key: glow and lyrics need "0",
    // shuffle needs "false", so "0" leaves shuffle on. A limit must be a number from end to end:
    // "12a" gives the default and not 12, while "3" is kept although the setter would make it 5.
    const std::vector<Case> cases{
        {"no rows: the defaults", {}, defaults},
        {"only the setter clamps the limit", {{"recently_added_limit", "3"}}, with([](auto& s) {
             s.recentlyAddedLimit = 3;
         })},
        {"a signed limit", {{"recently_added_limit", "+250"}}, with([](auto& s) {
             s.recentlyAddedLimit = 250;
         })},
        {"an empty limit", {{"recently_added_limit", ""}}, defaults},
        {"a limit that is no number", {{"recently_added_limit", "12a"}}, defaults},
        {"glow off only for 0", {{"neon_glow", "false"}}, defaults},
        {"glow 0", {{"neon_glow", "0"}}, with([](auto& s) { s.neonGlow = false; })},
        {"shuffle off only for false", {{"weighted_shuffle", "0"}}, defaults},
        {"shuffle false", {{"weighted_shuffle", "false"}}, with([](auto& s) {
             s.weightedShuffle = false;
         })},
        {"favourites false", {{"favorites_playlist", "false"}}, with([](auto& s) {
             s.favoritesPlaylist = false;
         })},
        {"levelling 0", {{"volume_normalization", "0"}}, with([](auto& s) {
             s.volumeNormalization = false;
         })},
        {"find lyrics 0", {{"find_lyrics", "0"}}, with([](auto& s) { s.findLyrics = false; })},
        {"find lyrics anything else", {{"find_lyrics", "no"}}, defaults},
        {"an unknown accent", {{"accent_color", "teal"}}, defaults},
        {"a known accent", {{"accent_color", "aqua"}}, with([](auto& s) { s.accent = "aqua"; })},
        {"icon black", {{"app_icon", "black"}}, with([](auto& s) { s.appIcon = "black"; })},
        {"icon in other letter case", {{"app_icon", "Black"}}, defaults},
        {"folders that are not a list of texts", {{"music_directories", "[1,2]"}}, defaults},
        {"folders with escaped slashes",
         {{"music_directories", R"(["\/m\/a","\/m\/b"])"}},
         with([](auto& s) {
             // The backslashes are part of the stored JSON, where an escaped slash is just a
             // slash.
             s.folders = {"/m/a", "/m/b"};
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedHome home;
        {
            // The scope closes this owner before the model opens its own on the same file.
            DatabaseOwner owner(LibraryPaths::databaseFile());
            LibraryDatabase& database = owner.database();
            SettingsStore settings(database);
            for (const auto& [key, value] : c.rows) {
                settings.setSetting(key, value);
            }
        }
        LibraryRefresh refresh({});
        SettingsModel model(libraryBackend(), refresh);
        std::vector<QString> icons;
        // Set before loading, because it is the load that calls it.
        model.onApplyAppIcon = [&](const QString& icon) { icons.push_back(icon); };
        test::await(model.load());
        EXPECT_EQ(model.folderPaths(), c.expected.folders);
        EXPECT_EQ(model.recentlyAddedLimit(), c.expected.recentlyAddedLimit);
        EXPECT_EQ(model.accent().toStdString(), c.expected.accent);
        EXPECT_EQ(model.neonGlow(), c.expected.neonGlow);
        EXPECT_EQ(model.appIcon().toStdString(), c.expected.appIcon);
        EXPECT_EQ(model.weightedShuffle(), c.expected.weightedShuffle);
        EXPECT_EQ(model.favoritesPlaylist(), c.expected.favoritesPlaylist);
        EXPECT_EQ(model.volumeNormalization(), c.expected.volumeNormalization);
        EXPECT_EQ(model.findLyrics(), c.expected.findLyrics);
        // The icon is applied on every load, magenta too.
        EXPECT_EQ(icons, std::vector<QString>{QString::fromStdString(c.expected.appIcon)});
        // Reading never rewrites a row it did not recognise.
        for (const auto& [key, value] : c.rows) {
            EXPECT_EQ(stored(key), value) << key;
        }
    }
}

TEST(SettingsRules, SettersStoreTheirFormsAndNotifyOnlyOnChange) {
    test::ScopedHome home;
    createLibrary();
    LibraryRefresh refresh({});
    SettingsModel model(libraryBackend(), refresh);
    QSignalSpy glow(&model, &SettingsModel::neonGlowChanged);
    QSignalSpy accent(&model, &SettingsModel::accentChanged);
    QSignalSpy shuffle(&model, &SettingsModel::weightedShuffleChanged);
    QSignalSpy lyrics(&model, &SettingsModel::findLyricsChanged);
    QSignalSpy icon(&model, &SettingsModel::appIconChanged);
    QSignalSpy levelling(&model, &SettingsModel::volumeNormalizationChanged);

    // Every value equals the default: nobody hears of it, and every row is written.
    model.setNeonGlow(true);
    model.setAccent("magenta");
    model.setWeightedShuffle(true);
    model.setFindLyrics(true);
    model.setAppIcon("magenta");
    model.setVolumeNormalization(true);
    ASSERT_TRUE(model.waitForWork(10000));
    // The lyrics row is polled for on its own, with the event loop running, so that the reads
    // below cannot come before it.
    ASSERT_TRUE(test::runUntil([] { return stored("find_lyrics").has_value(); }));
    for (const QSignalSpy* spy : {&glow, &accent, &shuffle, &lyrics, &icon, &levelling}) {
        EXPECT_EQ(spy->count(), 0);
    }
    // Shuffle is stored as "true" or "false", the other switches as "1" or "0". These are the
    // forms loading looks for; with the wrong one, a switched-off setting would come back on.
    const std::map<std::string, std::string> same{
        {"neon_glow", "1"},   {"accent_color", "magenta"}, {"weighted_shuffle", "true"},
        {"find_lyrics", "1"}, {"app_icon", "magenta"},     {"volume_normalization", "1"}};
    for (const auto& [key, value] : same) {
        EXPECT_EQ(stored(key), value) << key;
    }

    model.setWeightedShuffle(false);
    model.setAppIcon("black");
    model.setVolumeNormalization(false);
    model.setAccent("Amber"); // a label, not a stored name: ignored
    ASSERT_TRUE(model.waitForWork(10000));
    EXPECT_EQ(shuffle.count(), 1);
    EXPECT_EQ(icon.count(), 1);
    EXPECT_EQ(levelling.count(), 1);
    EXPECT_EQ(accent.count(), 0);
    EXPECT_EQ(stored("weighted_shuffle"), "false");
    EXPECT_EQ(stored("app_icon"), "black");
    EXPECT_EQ(stored("volume_normalization"), "0");
    EXPECT_EQ(stored("accent_color"), "magenta");
}

TEST(SettingsRules, WhiteTurnsTheGlowOffAndStoresItEvenWhenAlreadyOff) {
    test::ScopedHome home;
    createLibrary();
    LibraryRefresh refresh({});
    SettingsModel model(libraryBackend(), refresh);
    // The glow is off in the model from here on, so choosing white has nothing to change there.
    model.setNeonGlow(false);
    ASSERT_TRUE(model.waitForWork(10000));
    {
        // Writes past the model, which still holds the glow as off while the row says "1".
        DatabaseOwner owner(LibraryPaths::databaseFile());
        LibraryDatabase& database = owner.database();
        // So the next "0" is visibly a new write.
        SettingsStore(database).setSetting("neon_glow", "1");
    }
    QSignalSpy glow(&model, &SettingsModel::neonGlowChanged);
    model.setAccent("white");
    ASSERT_TRUE(model.waitForWork(10000));
    EXPECT_EQ(stored("accent_color"), "white");
    // Back to "0": the write does not depend on the model's value having changed, though the
    // signal does.
    EXPECT_EQ(stored("neon_glow"), "0");
    EXPECT_EQ(glow.count(), 0);

    // Another accent afterwards leaves the glow off.
    model.setAccent("red");
    ASSERT_TRUE(model.waitForWork(10000));
    EXPECT_FALSE(model.neonGlow());
    EXPECT_EQ(stored("neon_glow"), "0");
}

TEST(SettingsRules, TheLimitClampsStoresEachStepAndReportsOnceAfterABurst) {
    test::ScopedHome home;
    createLibrary();
    test::ManualClock clock;
    LibraryRefresh refresh({});
    SettingsModel model(libraryBackend(), refresh, &clock);
    int applied = 0;
    model.onEditsApplied = [&] { ++applied; };

    // Values out of range are pulled to the nearest bound, 5 or 100. Those already in range are
    // stored just the same.
    const std::vector<std::pair<int, int>> clamps{{3, 5},     {5, 5},  {100, 100},
                                                  {250, 100}, {-7, 5}, {42, 42}};
    for (const auto& [asked, kept] : clamps) {
        SCOPED_TRACE(asked);
        model.setRecentlyAddedLimit(asked);
        EXPECT_EQ(model.recentlyAddedLimit(), kept);
        ASSERT_TRUE(model.waitForWork(10000));
        EXPECT_EQ(stored("recently_added_limit"), std::to_string(kept));
        // Each step restarts the two-second wait. Six advances of 500 ms make 3000 ms, so a wait
        // counted from the first step would have fired within the loop.
        clock.advance(500ms);
    }
    EXPECT_EQ(applied, 0) << "each step came within two seconds of the one before";
    // The loop ended 500 ms after the last step: 500 and 1499 make 1999, and one more reaches
    // 2000.
    clock.advance(1499ms);
    EXPECT_EQ(applied, 0);
    clock.advance(1ms);
    EXPECT_EQ(applied, 1);
    // The wait is spent once it has fired and does not repeat.
    clock.advance(10s);
    EXPECT_EQ(applied, 1);
}

TEST(SettingsRules, FindLyricsCancelsAtOnceAndRestartsOnceForTheValueInForce) {
    test::ScopedHome home;
    createLibrary();
    LibraryRefresh refresh({});
    SettingsModel model(libraryBackend(), refresh);
    std::vector<std::string> events;
    model.onCancelLyrics = [&] { events.push_back("cancel"); };
    model.onStartLyrics = [&] { events.push_back("start"); };

    model.setFindLyrics(false);
    EXPECT_EQ(events, std::vector<std::string>{"cancel"}) << "off cancels before the write";
    // The finished write adds a second cancel and a start. The start comes even though lyrics are
    // now off, so a call to that hook does not mean the setting is on.
    ASSERT_TRUE(test::runUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "cancel", "start"}));
    EXPECT_EQ(stored("find_lyrics"), "0");

    // Off and on again before either write is in: only the later one restarts.
    events.clear();
    // Lyrics are off already, yet this cancels again. Turning them on adds no cancel at once, and
    // only the later write restarts: had both writes done so, there would be five events.
    model.setFindLyrics(false);
    model.setFindLyrics(true);
    // Waiting for at least three keeps a surplus from hanging the loop. The remaining work and
    // queued events are then drained, so that a late extra one would show.
    ASSERT_TRUE(test::runUntil([&] { return events.size() >= 3; }));
    ASSERT_TRUE(model.waitForWork(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "cancel", "start"}));
    EXPECT_EQ(stored("find_lyrics"), "1");
}

TEST(SettingsRules, QuickTogglesLandInCallOrder) {
    test::ScopedHome home;
    createLibrary();
    LibraryRefresh refresh({});
    SettingsModel model(libraryBackend(), refresh);
    // The last round, i = 99, sets shuffle to false, glow to true and the limit to 104, which is
    // kept as 100. Shuffle and glow flip every round, so if the write before the last landed after
    // it, the row would hold the opposite text.
    for (int i = 0; i < 100; ++i) {
        model.setWeightedShuffle(i % 2 == 0);
        model.setNeonGlow(i % 2 == 1);
        model.setRecentlyAddedLimit(5 + i);
    }
    ASSERT_TRUE(model.waitForWork(30000));
    EXPECT_EQ(stored("weighted_shuffle"), "false");
    EXPECT_EQ(stored("neon_glow"), "1");
    EXPECT_EQ(stored("recently_added_limit"), "100");
}

} // namespace
} // namespace vorrata
