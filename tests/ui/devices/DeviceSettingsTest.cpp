/*
 * Drives the settings page of one device through its real path: the page talks to a DevicesModel,
 * which reads and writes a database in a temporary folder, and the tests check both what the page
 * shows and what was stored. The fixture's own writer goes to the same database behind the models'
 * backs, so a test prepares data before it opens the page, or refreshes the models afterwards.
 * Saves run asynchronously; `applied` counts them through onEditsApplied, and tests wait on that
 * total before they look at the tables. The fake LAN server takes part where a test starts it, and
 * then renames are read from its recorded calls.
 */
#include "ui/devices/DeviceSettingsModel.h"

#include "DevicesTestSupport.h"
#include "base/UserDefaults.h"
#include "database/DesktopLibraryWriter.h"
#include "fakes/FakeLanServer.h"
#include "support/ManualClock.h"
#include "support/Process.h"
#include "ui/devices/DevicesModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::pump;
using test::pumpUntil;
using test::run;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Two devices with keys and two playlists are in the database before each test. The device list
// has been read and the page connected to it, but no device is open yet.
class DeviceSettings : public testing::Test {
protected:
    DeviceSettings()
        : mDatabase(mDir.filePath("vorrata.db").toStdString()), mWriter(mDatabase),
          mDefaults(mDir.filePath("defaults.json").toStdString()) {
        addDevice("A", "Alpha");
        addDevice("B", "Beta");
        p1 = mWriter.createPlaylist("Road Trip");
        p2 = mWriter.createPlaylist("Quiet");
        DevicesModel::Options options;
        options.library = std::make_shared<DatabaseOwner>(mDatabase);
        // The clock is read through the fixture at each call, so a change to nowMs reaches a model
        // that already exists.
        options.now = [this] { return nowMs; };
        options.lanAddresses = [] { return std::vector<std::string>{"192.0.2.10"}; };
        devices = std::make_unique<DevicesModel>(mDefaults, clock, options);
        devices->onEditsApplied = [this] { ++applied; };
        // The list is read before the page exists, so the page finds Alpha and Beta from its first
        // open.
        run(devices->refresh());
        page = std::make_unique<DeviceSettingsModel>();
        page->setDevices(devices.get());
    }

    ~DeviceSettings() override {
        // Every write the page started finishes before the models go.
        pump();
        // The page was given a bare pointer to the devices model, so it has to go first. The pump
        // after it lets work it left behind finish while that model is still there.
        page.reset();
        pump();
        // A server call held at a latch could not end by itself. Opening both latches lets such a
        // call return before the members are destroyed.
        server.ticketLatch->open(0);
        server.startLatch->open(0);
        pump();
    }

    void addDevice(const std::string& id, const std::string& name) {
        mWriter.registerDevice(id, name, 1000);
        (void)mWriter.storeDeviceKey(id, kAllKeyPermissions, 1000);
    }

    std::string sql(const std::string& query) { return test::sqlValue(mDatabase, query); }

    // The stored sync rows of a device, "TYPE:target" in a fixed order.
    std::string storedRows(const std::string& id) {
        // The inner query sorts and the outer one joins, so the text does not depend on the order
        // in which rows were inserted. A test can compare it with one string.
        return sql("SELECT group_concat(syncType || ':' || targetId, ',') FROM (SELECT * FROM "
                   "device_sync_config WHERE deviceId = '" +
                   id + "' ORDER BY syncType, targetId)");
    }

    // The types of the logged edits, in the order they were written. This shows which edits the
    // page sent, where storedRows shows what they led to.
    std::string editTypes() {
        return sql("SELECT group_concat(json_extract(body, '$.type'), ',') FROM (SELECT body "
                   "FROM library_edits ORDER BY rowid)");
    }

    // Waits until `count` saves in all were written (and the list read again).
    void waitForSaves(int count) { ASSERT_TRUE(pumpUntil([&] { return applied >= count; })); }

    // Runs the load to its end, so the stored settings are on the page when this returns. Tests
    // that need two loads under way at once call page->open themselves.
    void open(const std::string& id) { run(page->open(id)); }

    // The indexes are those of ScopeTab: playlists, artists, albums, songs. The playlists carry
    // the ids of real rows, so picking them can be stored. The songs tab is left empty on purpose
    // for the texts of an empty library.
    [[nodiscard]] ScopeLibrary library() const {
        ScopeLibrary lib;
        lib.tabs[0] = {makeScopePick(p1, "Road Trip", "12 tracks"),
                       makeScopePick(p2, "Quiet", "1 track")};
        lib.tabs[1] = {makeScopePick("r1", "Björk", "3 albums")};
        lib.tabs[2] = {makeScopePick("a1", "Homogenic", "Björk")};
        return lib;
    }

    // The order of these members matters. The folder comes first so that it outlives everything
    // that opens a file in it, the path is set before the writer that uses it, and the page comes
    // last so that it is destroyed before the models.
    QTemporaryDir mDir;
    std::string mDatabase;
    DesktopLibraryWriter mWriter;
    UserDefaults mDefaults;
    test::ManualClock clock;
    test::FakeLanServer server;
    int64_t nowMs = 1'700'000'000'000;
    // Saves finished since the fixture was built, not since the last wait. waitForSaves therefore
    // takes a running total: 1 after the first change, 2 after the second.
    int applied = 0;
    std::string p1;
    std::string p2;
    std::unique_ptr<DevicesModel> devices;
    std::unique_ptr<DeviceSettingsModel> page;
};

// What is stored shows on the page

struct StoredCase {
    const char* name;
    std::vector<SyncConfigRow> rows;
    // False stands for a device id the database does not have. Nothing is stored for such a case,
    // and its conversion and counts are the defaults the page must fall back to.
    bool known;
    ConversionConfig conversion;
    bool wholeLibrary;
    // Picks per tab, in the order of ScopeTab.
    std::vector<int> counts;
    const char* summary;
};

// Found by GoogleTest when it prints a parameter, so a failing case shows its name instead of the
// bytes of the struct.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredSettings : public DeviceSettings, public testing::WithParamInterface<StoredCase> {};

// First checks that stored rows and conversion reach the page, then flips the conversion switch
// once and checks that the store and the page agree again. An unknown device stops after the first
// half, as there is nothing to write to.
TEST_P(StoredSettings, LoadIntoThePage) {
    const auto& c = GetParam();
    const std::string id = c.known ? "A" : "Z";
    if (c.known) {
        mWriter.replaceSyncConfig(id, c.rows);
        mWriter.setConversion(id, c.conversion.enabled, c.conversion.bitrate);
    }
    open(id);
    EXPECT_EQ(page->wholeLibrary(), c.wholeLibrary);
    std::vector<int> counts;
    for (int tab = 0; tab < kScopeTabCount; ++tab) {
        counts.push_back(static_cast<int>(page->selected(static_cast<ScopeTab>(tab)).size()));
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(page->convertEnabled(), c.conversion.enabled);
    EXPECT_EQ(page->bitrate(), c.conversion.bitrate);
    EXPECT_EQ(page->summaryLine(), c.summary);

    if (!c.known) {
        return;
    }
    // A bit rate no chip offers goes back unchanged with the switch; the store takes only the
    // offered ones, and the page then shows what it kept.
    page->setConvert(!c.conversion.enabled);
    waitForSaves(1);
    const bool offered = std::find(DeviceSettingsModel::kBitrates.begin(),
                                   DeviceSettingsModel::kBitrates.end(),
                                   c.conversion.bitrate) != DeviceSettingsModel::kBitrates.end();
    // Works as "flip the switch only if the bit rate is offered". With 320 and the switch on, true
    // != true gives off, so the flip was stored. With 160, which is not offered, false != true
    // gives on, so the stored value stayed as it was.
    const ConversionConfig stored{offered != c.conversion.enabled, c.conversion.bitrate};
    EXPECT_EQ(run(devices->loadSettings(id))->conversion, stored);
    // The page shows the flipped switch until the settings are read back, so this has to wait
    // rather than compare at once.
    ASSERT_TRUE(pumpUntil([&] { return page->convertEnabled() == stored.enabled; }));
}

// The row names device A, which suits the tests that store for A. Rows for other devices have to
// be built by hand.
SyncConfigRow row(SyncTargetType type, const char* target) {
    return SyncConfigRow{"A", type, target};
}

// The first case shows that picks stay counted beside a whole-library row while the summary speaks
// of the library alone. The odd bit rates show that the page displays what is stored, even a value
// it would not offer.
INSTANTIATE_TEST_SUITE_P(
    DeviceSettings, StoredSettings,
    testing::Values(
        StoredCase{"WholeLibraryWithTargets",
                   {row(SyncTargetType::FullLibrary, ""), row(SyncTargetType::Playlist, "p1"),
                    row(SyncTargetType::Song, "s1")},
                   true,
                   {true, 320},
                   true,
                   {1, 0, 0, 1},
                   "Whole library - 320 AAC"},
        StoredCase{"NothingSelected", {}, true, {false, 256}, false, {0, 0, 0, 0},
                   "Nothing selected - Original"},
        StoredCase{"CountsPerKind",
                   {row(SyncTargetType::Playlist, "p1"), row(SyncTargetType::Playlist, "p2"),
                    row(SyncTargetType::Song, "s1")},
                   true,
                   {true, 256},
                   false,
                   {2, 0, 0, 1},
                   "2 playlists, 1 song - 256 AAC"},
        StoredCase{"OneAlbumAt160", {row(SyncTargetType::Album, "a1")}, true, {true, 160}, false,
                   {0, 0, 1, 0}, "1 album - 160 AAC"},
        StoredCase{"BitrateZero", {}, true, {false, 0}, false, {0, 0, 0, 0},
                   "Nothing selected - Original"},
        StoredCase{"BitrateHuge", {row(SyncTargetType::Artist, "r1")}, true, {true, 999999},
                   false, {0, 1, 0, 0}, "1 artist - 999999 AAC"},
        StoredCase{"UnknownDevice", {}, false, {false, 256}, false, {0, 0, 0, 0},
                   "Nothing selected - Original"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSettings, AFreshPageShowsTheDefaultsAndALoadForAnEarlierDeviceIsDropped) {
    EXPECT_TRUE(page->wholeLibrary());
    EXPECT_FALSE(page->convertEnabled());
    EXPECT_EQ(page->bitrate(), 256);
    EXPECT_EQ(page->summaryLine(), "Whole library - Original");

    mWriter.setConversion("A", true, 128);
    mWriter.setConversion("B", true, 192);
    QSignalSpy loads(page.get(), &DeviceSettingsModel::picksChanged);
    // Both loads are under way before either is run to its end. The second open makes B the
    // current device, so the result for A must be thrown away: picksChanged fires once, and the
    // bit rate is B's 192, not A's 128.
    auto first = page->open("A");
    auto second = page->open("B");
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(page->bitrate(), 192);
    EXPECT_EQ(page->nameDraft(), "Beta");
}

// Saving

TEST_F(DeviceSettings, ScopeChangesSendOnlyTheDifference) {
    mWriter.replaceSyncConfig("A", {row(SyncTargetType::FullLibrary, "")});
    mWriter.setConversion("A", false, 256);
    devices->setScopeLibrary(std::make_shared<const ScopeLibrary>(library()));
    open("A");

    // Leaving the whole library removes its row and adds nothing in its place, so the device is
    // left with no rows until a playlist is picked.
    page->setWholeLibrary(false);
    waitForSaves(1);
    EXPECT_EQ(storedRows("A"), "");
    page->togglePick(QString::fromStdString(p1));
    waitForSaves(2);
    EXPECT_EQ(storedRows("A"), "PLAYLIST:" + p1);
    EXPECT_EQ(page->summaryLine(), "1 playlist - Original");
    page->togglePick(QString::fromStdString(p1));
    waitForSaves(3);
    EXPECT_EQ(storedRows("A"), "");
    // One edit for each of the three changes. Picking and unpicking use the same type, and no edit
    // repeats choices that had not changed.
    EXPECT_EQ(editTypes(), "setWholeLibrary,setSyncTarget,setSyncTarget");

    // A tab press or a search saves nothing and keeps the picks.
    page->togglePick(QString::fromStdString(p2));
    waitForSaves(4);
    page->setActiveTab(ScopeTab::Albums);
    page->setSearch(ScopeTab::Albums, "homo");
    // Gives a save that should not exist the time to happen. Without it the two counts below would
    // pass even if the tab press or the search had queued one.
    pump();
    EXPECT_EQ(applied, 4);
    EXPECT_EQ(sql("SELECT count(*) FROM library_edits"), "4");
    EXPECT_THAT(page->selected(ScopeTab::Playlists), UnorderedElementsAre(p2));
}

// An edit carries the switch and the bit rate together, so the first press sends the stored 192
// with it. Choosing 320 a second time is still sent, which makes five edits for five calls.
TEST_F(DeviceSettings, ConversionSendsBothValuesEveryTime) {
    mWriter.setConversion("A", false, 192);
    open("A");
    page->setConvert(true);
    page->chooseBitrate(320);
    page->chooseBitrate(320);
    page->setConvert(false);
    page->setConvert(true);
    waitForSaves(5);
    // SQLite returns a JSON true as 1 and false as 0, so "1/192" reads as converting at 192.
    EXPECT_EQ(sql("SELECT group_concat(json_extract(body, '$.convertLossless') || '/' || "
                  "json_extract(body, '$.bitrate'), ',') FROM (SELECT body FROM library_edits "
                  "ORDER BY rowid)"),
              "1/192,1/320,1/320,0/320,1/320");
    EXPECT_EQ(page->bitrate(), 320);
}

// One way a save can fail to stick. `trigger` is SQL run just before the change, `act` makes the
// change on the page, and `stored` tells whether the page shows the stored state.
struct FailingCase {
    const char* name;
    const char* trigger;
    std::function<void(DeviceSettingsModel&, const std::string& playlist)> act;
    std::function<bool(const DeviceSettingsModel&)> stored;
};

void PrintTo(const FailingCase& c, std::ostream* out) {
    *out << c.name;
}

class FailingSaves : public DeviceSettings, public testing::WithParamInterface<FailingCase> {};

TEST_P(FailingSaves, BringThePageBackToWhatIsStored) {
    const auto& c = GetParam();
    mWriter.replaceSyncConfig("A", {});
    mWriter.setConversion("A", false, 256);
    devices->setScopeLibrary(std::make_shared<const ScopeLibrary>(library()));
    open("A");
    // Installed after the setup and the load, because the writes above touch the same tables and
    // would be refused too.
    test::sqlRun(mDatabase, c.trigger);
    c.act(*page, p1);
    // The page shows the change at once, before the save has run. Without this check a page that
    // ignored the change altogether would pass the wait below.
    EXPECT_FALSE(c.stored(*page));
    ASSERT_TRUE(pumpUntil([&] { return c.stored(*page); }));
    EXPECT_EQ(storedRows("A"), "");
    EXPECT_EQ(run(devices->loadSettings("A"))->conversion, (ConversionConfig{false, 256}));
    EXPECT_EQ(page->summaryLine(), "Nothing selected - Original");
}

// The first two cases make SQLite refuse the write itself. In the other two the SQL does nothing,
// and the store leaves out a value it does not accept, so the page must also recover when no
// database error is raised.
INSTANTIATE_TEST_SUITE_P(
    DeviceSettings, FailingSaves,
    testing::Values(
        FailingCase{"Conversion",
                    "CREATE TRIGGER held BEFORE UPDATE ON devices BEGIN SELECT RAISE(ABORT, "
                    "'held'); END",
                    [](DeviceSettingsModel& p, const std::string&) { p.setConvert(true); },
                    [](const DeviceSettingsModel& p) { return !p.convertEnabled(); }},
        FailingCase{"Pick",
                    "CREATE TRIGGER held BEFORE INSERT ON device_sync_config BEGIN SELECT "
                    "RAISE(ABORT, 'held'); END",
                    [](DeviceSettingsModel& p, const std::string& playlist) {
                        p.togglePick(QString::fromStdString(playlist));
                    },
                    [](const DeviceSettingsModel& p) {
                        return p.selected(ScopeTab::Playlists).empty();
                    }},
        // The store drops a target that is not in the library.
        FailingCase{"PickOfAMissingItem", "SELECT 1",
                    [](DeviceSettingsModel& p, const std::string&) { p.togglePick("nowhere"); },
                    [](const DeviceSettingsModel& p) {
                        return p.selected(ScopeTab::Playlists).empty();
                    }},
        FailingCase{"BitrateNotOffered", "SELECT 1",
                    [](DeviceSettingsModel& p, const std::string&) { p.chooseBitrate(160); },
                    [](const DeviceSettingsModel& p) { return p.bitrate() == 256; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSettings, ARevisionReloadsAndRebasesTheNextSave) {
    mWriter.replaceSyncConfig("A", {row(SyncTargetType::FullLibrary, "")});
    open("A");
    ASSERT_TRUE(page->wholeLibrary());

    // A phone changed its own choice.
    mWriter.replaceSyncConfig("A", {SyncConfigRow{"A", SyncTargetType::Playlist, p1}});
    // The row was replaced directly in the database, which the models cannot notice. The new
    // revision is what makes the open page read its settings again.
    devices->bumpSettingsRevision();
    ASSERT_TRUE(pumpUntil([&] { return !page->wholeLibrary(); }));
    EXPECT_THAT(page->selected(ScopeTab::Playlists), UnorderedElementsAre(p1));

    page->togglePick(QString::fromStdString(p2));
    waitForSaves(1);
    // Shows that the save is compared with the reloaded choice. Measured against the earlier
    // whole-library state, it would have had to send setWholeLibrary as well.
    EXPECT_EQ(editTypes(), "setSyncTarget");
    EXPECT_EQ(sql("SELECT count(*) FROM device_sync_config WHERE deviceId = 'A' AND targetId IN "
                  "('" + p1 + "', '" + p2 + "')"),
              "2");
}

// The rows of the picker

TEST_F(DeviceSettings, RowsBadgesAndEmptyTexts) {
    // Stores a playlist that the scope library lacks next to one it has. The first must not appear
    // as a row, yet it still counts as a pick.
    mWriter.replaceSyncConfig(
        "A", {SyncConfigRow{"A", SyncTargetType::Playlist, p2}, row(SyncTargetType::Playlist, "gone")});
    devices->setScopeLibrary(std::make_shared<const ScopeLibrary>(library()));
    open("A");
    auto* rows = page->rowsModel();
    // Flattens the rows to ids, with "|" for the divider between the picked items and the rest, so
    // that one comparison covers order, grouping and filtering.
    const auto shown = [&] {
        std::vector<std::string> ids;
        for (int i = 0; i < rows->rowCount(); ++i) {
            const auto index = rows->index(i);
            ids.push_back(rows->data(index, ScopeRowsModel::DividerRole).toBool()
                              ? "|"
                              : rows->data(index, ScopeRowsModel::IdRole).toString().toStdString());
        }
        return ids;
    };
    EXPECT_THAT(shown(), ElementsAre(p2, "|", p1));
    EXPECT_TRUE(rows->data(rows->index(0), ScopeRowsModel::TickedRole).toBool());
    // The badge counts the picked playlist that left the library.
    EXPECT_EQ(page->property("tabCounts").toList().at(0).toInt(), 2);

    struct Case {
        ScopeTab tab;
        const char* search;
        std::vector<std::string> rows;
        const char* empty;
    };
    // The cases run in order on one page. Letter case and accents do not matter, and "bjork" finds
    // the album through its second line. The divider goes when the search leaves picked rows only.
    // A tab without any items says so even during a search, instead of "No matches".
    const std::vector<Case> cases{
        {ScopeTab::Playlists, "  \n", {p2, "|", p1}, ""},
        {ScopeTab::Playlists, "QUIET", {p2}, ""},
        {ScopeTab::Playlists, "zzz", {}, "No matches"},
        {ScopeTab::Albums, "bjork", {"a1"}, ""},
        {ScopeTab::Songs, "", {}, "No songs in your library"},
        {ScopeTab::Songs, "zzz", {}, "No songs in your library"},
    };
    for (const auto& c : cases) {
        page->setActiveTab(c.tab);
        page->setSearch(c.tab, c.search);
        EXPECT_EQ(shown(), c.rows) << c.search;
        EXPECT_EQ(page->emptyText().toStdString(), c.empty) << c.search;
    }
    // Each tab keeps its own search.
    page->setActiveTab(ScopeTab::Artists);
    EXPECT_EQ(shown(), std::vector<std::string>{"r1"});
    page->setActiveTab(ScopeTab::Playlists);
    // The last search on this tab was "zzz" and it is still in force, although other tabs have
    // been shown and searched since.
    EXPECT_THAT(shown(), ElementsAre());
    EXPECT_EQ(applied, 0);
}

// The name, the access and the removal

struct RenameCase {
    const char* name;
    const char* draft;
    // True ends the edit by taking the focus away, false by committing it directly. Both ways must
    // follow the same rules.
    bool byFocus;
    const char* shown;
    std::vector<std::string> sent;
};

void PrintTo(const RenameCase& c, std::ostream* out) {
    *out << c.name;
}

class Renames : public DeviceSettings, public testing::WithParamInterface<RenameCase> {};

TEST_P(Renames, CommitTrimmedNewNamesOnly) {
    const auto& c = GetParam();
    // With a server running, renames go through it, and the fake records them. That lets the test
    // compare the exact calls, including that there are none.
    run(devices->startServer(server));
    open("A");
    page->setNameFocused(true);
    page->setNameDraft(c.draft);
    if (c.byFocus) {
        page->setNameFocused(false);
    } else {
        page->commitRename();
    }
    // Checked before the event loop turns: the draft is trimmed, or put back to the stored name,
    // during the commit and not when the rename is done.
    EXPECT_EQ(page->nameDraft(), c.shown);
    pump();
    EXPECT_EQ(server.callsStartingWith("rename"), c.sent);
}

// White space is cut at the ends only. In UnicodeTrimmed the ideographic space between the two
// words stays, while the no-break space in front and the two separators behind it go.
INSTANTIATE_TEST_SUITE_P(
    DeviceSettings, Renames,
    testing::Values(RenameCase{"BlankByReturn", " \n ", false, "Alpha", {}},
                    RenameCase{"BlankByFocus", "   ", true, "Alpha", {}},
                    RenameCase{"SameName", " Alpha ", false, "Alpha", {}},
                    RenameCase{"Trimmed", "  Kim's Phone\t", false, "Kim's Phone",
                               {"rename:A:Kim's Phone"}},
                    RenameCase{"ByFocus", "Lee", true, "Lee", {"rename:A:Lee"}},
                    // No-break, ideographic and line-separator spaces are white space too.
                    RenameCase{"UnicodeBlank", "\u00A0\u3000\u2028", false, "Alpha", {}},
                    RenameCase{"UnicodeTrimmed", "\u00A0Kim\u3000Lee\u2029\u0085", true,
                               "Kim\u3000Lee", {"rename:A:Kim\u3000Lee"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSettings, ASwitchCommitsTheOldDraftAndOutsideNamesWaitForTheField) {
    open("A");
    page->setNameDraft("Ana's Phone");
    // Opening another device ends the edit of the first. The draft must be written under A's id
    // before the page takes over B's name, or the text would be lost or land on the wrong device.
    open("B");
    EXPECT_EQ(sql("SELECT name FROM devices WHERE id = 'A'"), "Ana's Phone");
    EXPECT_EQ(page->nameDraft(), "Beta");
    EXPECT_EQ(page->nameDraftDeviceId(), "B");

    // Renamed elsewhere while the user types: the typing stays, then wins on focus loss.
    page->setNameFocused(true);
    page->setNameDraft("Bo");
    mWriter.renameDevice("B", "Phone");
    run(devices->refresh());
    EXPECT_EQ(page->nameDraft(), "Bo");
    // The typed name is committed now, over the one that arrived from outside in the meantime.
    // deviceName follows once the rename has been written and the list read again, hence the wait.
    page->setNameFocused(false);
    ASSERT_TRUE(pumpUntil([&] { return page->deviceName() == "Bo"; }));

    // Not typing: it follows.
    mWriter.renameDevice("B", "Phone");
    run(devices->refresh());
    EXPECT_EQ(page->nameDraft(), "Phone");
}

TEST_F(DeviceSettings, APageGivenItsDeviceBeforeTheModelRenamesNothing) {
    // As the view sets them: the id may come first.
    run(devices->startServer(server));
    DeviceSettingsModel fresh;
    run(fresh.open("A"));
    // Without a model there is no name to load, so the draft holds the page's placeholder. A
    // commit that took it for typed text would rename the phone to "Device".
    EXPECT_EQ(fresh.nameDraft(), "Device");
    fresh.setDevices(devices.get());
    ASSERT_TRUE(pumpUntil([&] { return fresh.nameDraft() == "Alpha"; }));
    fresh.commitRename();
    pump();
    EXPECT_THAT(server.callsStartingWith("rename"), IsEmpty());
}

TEST_F(DeviceSettings, AccessAndRemoval) {
    // Registered without a key, unlike the fixture's devices. C is therefore listed but not
    // paired, while Z is not in the database at all and gets the placeholder name.
    mWriter.registerDevice("C", "Gamma", 1000);
    run(devices->refresh());
    struct Case {
        const char* id;
        bool hasAccess;
        bool notPaired;
        const char* name;
    };
    for (const auto& c : {Case{"A", true, false, "Alpha"}, Case{"C", true, true, "Gamma"},
                          Case{"Z", false, false, "Device"}}) {
        open(c.id);
        EXPECT_EQ(page->property("hasAccess").toBool(), c.hasAccess) << c.id;
        EXPECT_EQ(page->property("notPaired").toBool(), c.notPaired) << c.id;
        EXPECT_EQ(page->deviceName(), c.name) << c.id;
    }

    open("A");
    page->setCanEdit(false);
    // The permission is written first and shows on the page after that. canChoose must stay as it
    // was, since the two rights are set apart from each other.
    ASSERT_TRUE(pumpUntil([&] { return !page->property("canEdit").toBool(); }));
    EXPECT_TRUE(page->property("canChoose").toBool());

    QSignalSpy left(page.get(), &DeviceSettingsModel::leave);
    page->removeDevice();
    // `leave` must come once, when the removal is done. After that the row is gone from the
    // database and the page, whose id no longer matches a device, falls back to the placeholder
    // name.
    ASSERT_TRUE(pumpUntil([&] { return left.count() == 1; }));
    EXPECT_EQ(sql("SELECT count(*) FROM devices WHERE id = 'A'"), "0");
    EXPECT_EQ(page->deviceName(), "Device");
}

} // namespace
} // namespace vorrata
