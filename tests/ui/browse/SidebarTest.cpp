#include "ui/browse/SidebarDragState.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/browse/SidebarPlaylistEditor.h"
#include "ui/browse/SidebarRowLight.h"

#include "base/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/Process.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Ids = std::vector<std::string>;
using namespace std::chrono_literals;

std::filesystem::path defaultsFile() {
    return std::filesystem::path(std::getenv("HOME")) / ".vorrata" / "defaults.json";
}

/** A playlists store over its own defaults file, with `saved` written there first. */
struct Store {
    UserDefaults defaults{defaultsFile()};
    std::unique_ptr<SidebarOrderStore> store;

    explicit Store(const Ids& saved = {}) {
        if (!saved.empty()) {
            defaults.setStringArray(SidebarOrderStore::kPlaylistKey, saved);
        }
        store.reset(SidebarOrderStore::makePlaylistStore(defaults));
    }
};

TEST(SidebarOrderStore, MergesTheSavedOrderWithTheLiveList) {
    const struct {
        Ids saved;
        Ids items;
        Ids shown;
    } cases[] = {
        {{},
         {"P1", "auto_favorites", "P2", "auto_recently_added"},
         {"auto_favorites", "auto_recently_added", "P1", "P2"}},
        {{"B", "A"}, {"A", "B", "C"}, {"B", "A", "C"}},
        {{"B", "A"}, {"A", "auto_s", "B"}, {"auto_s", "B", "A"}},
        {{"A", "auto_s", "B"}, {"B", "auto_s", "A"}, {"A", "auto_s", "B"}},
        {{"X", "B"}, {"A", "B"}, {"B", "A"}},
        {{"A", "B", "A"}, {"A", "B"}, {"B", "A"}},
    };
    for (const auto& row : cases) {
        std::filesystem::remove(defaultsFile());
        Store s(row.saved);
        EXPECT_EQ(s.store->orderedIds(row.items), row.shown);
        EXPECT_EQ(s.store->savedOrder(), row.saved); // vanished and repeated ids stay
    }
    // Two items with one id both show the first of them.
    std::filesystem::remove(defaultsFile());
    Store s({"a"});
    using Item = std::pair<std::string, int>;
    const auto shown = s.store->ordered(std::vector<Item>{{"b", 1}, {"a", 2}, {"b", 3}},
                                        [](const Item& item) { return item.first; });
    EXPECT_EQ(shown, (std::vector<Item>{{"a", 2}, {"b", 1}, {"b", 1}}));
}

TEST(SidebarOrderStore, EveryAssignmentWritesOnlyAChangeNotifies) {
    std::filesystem::remove(defaultsFile());
    Store s({"A", "B"});
    QSignalSpy changed(s.store.get(), &SidebarOrderStore::savedOrderChanged);
    std::filesystem::remove(defaultsFile());
    s.store->setSavedOrder({"A", "B"});
    EXPECT_TRUE(std::filesystem::exists(defaultsFile()));
    EXPECT_EQ(changed.count(), 0);
    s.store->setSavedOrder({"B", "A", "id,with\"odd\ntext \u00e9"});
    EXPECT_EQ(changed.count(), 1);

    // A second store and Python's json read what was written.
    UserDefaults other(defaultsFile());
    const std::unique_ptr<SidebarOrderStore> second(SidebarOrderStore::makePlaylistStore(other));
    EXPECT_EQ(second->savedOrder(), s.store->savedOrder());
    const auto python = test::runProcess(
        {"python3", "-c",
         "import json, sys\n"
         "value = json.load(open(sys.argv[1], encoding='utf-8'))['sidebarPlaylistOrder']\n"
         "assert value == ['B', 'A', 'id,with\"odd\\ntext \\u00e9'], value\n",
         defaultsFile().string()});
    EXPECT_EQ(python.exitCode, 0) << python.output;
}

TEST(SidebarDragState, DropsFollowTheWorkedExample) {
    const Ids shown{"A", "B", "C"};
    const struct {
        const char* dragged;
        int target;
        Ids saved;
    } cases[] = {
        {"A", 0, {"A", "B", "C"}}, {"A", 1, {"A", "B", "C"}}, {"A", 2, {"B", "A", "C"}},
        {"A", 3, {"B", "C", "A"}}, {"C", 0, {"C", "A", "B"}}, {"C", 3, {"A", "B", "C"}},
    };
    for (const auto& row : cases) {
        std::filesystem::remove(defaultsFile());
        Store s;
        SidebarDragState drag;
        drag.setPlaylistOrder(s.store.get());
        drag.startDrag(SidebarDragState::Playlists, row.dragged);
        drag.enter(SidebarDragState::Playlists, row.target);
        drag.commitPlaylistDrop(row.target, shown);
        EXPECT_EQ(s.store->savedOrder(), row.saved) << row.dragged << row.target;
        EXPECT_EQ(UserDefaults(defaultsFile()).stringArray(SidebarOrderStore::kPlaylistKey),
                  row.saved);
        EXPECT_TRUE(drag.dragPlaylistId().isEmpty());
        EXPECT_EQ(drag.dropPlaylistIndex(), std::nullopt);
    }
}

TEST(SidebarDragState, TargetsTakeOnlyTheirSectionsOwnDrags) {
    std::filesystem::remove(defaultsFile());
    Store s({"A", "B"});
    SidebarDragState drag;
    drag.setPlaylistOrder(s.store.get());
    const QStringList playlistKeys{SidebarDragState::keyOf(SidebarDragState::Playlists)};
    const QStringList deviceKeys{SidebarDragState::keyOf(SidebarDragState::Devices)};
    using S = SidebarDragState;

    // Nothing dragged in the sidebar: text from another program is refused everywhere.
    EXPECT_FALSE(drag.accepts(S::Playlists, {"text/plain"}, false));
    EXPECT_FALSE(drag.accepts(S::Playlists, playlistKeys, false));

    drag.startDrag(S::Playlists, "A");
    EXPECT_TRUE(drag.accepts(S::Playlists, playlistKeys, true));
    EXPECT_FALSE(drag.accepts(S::Devices, playlistKeys, true));
    EXPECT_FALSE(drag.accepts(S::Playlists, {"text/plain"}, true));
    EXPECT_FALSE(drag.accepts(S::Playlists, playlistKeys, false));
    drag.enter(S::Devices, 0);
    EXPECT_FALSE(drag.showsMark(S::Devices, 0));

    // A device drag clears the playlist drag.
    drag.startDrag(S::Devices, "d1");
    EXPECT_FALSE(drag.accepts(S::Playlists, playlistKeys, true));
    EXPECT_TRUE(drag.accepts(S::Devices, deviceKeys, true));
    std::vector<std::pair<std::string, long long>> moves;
    drag.moveDevice = [&](const std::string& id, long long index) {
        moves.emplace_back(id, index);
    };
    drag.commitDeviceDrop(1);
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, long long>>{{"d1", 1}}));
    EXPECT_TRUE(drag.dragDeviceId().isEmpty());

    // A drag that ends outside the sidebar leaves nothing behind for later text to use.
    drag.startDrag(S::Playlists, "B");
    drag.enter(S::Playlists, 1);
    drag.dragEnded(S::Playlists, false);
    EXPECT_TRUE(drag.dragPlaylistId().isEmpty());
    EXPECT_EQ(drag.dropPlaylistIndex(), std::nullopt);
    EXPECT_FALSE(drag.accepts(S::Playlists, playlistKeys, true));

    // The dragged playlist vanished before the drop: nothing saved, the drag cleared.
    drag.startDrag(S::Playlists, "gone");
    drag.commitPlaylistDrop(0, Ids{"A", "B"});
    EXPECT_EQ(s.store->savedOrder(), (Ids{"A", "B"}));
    EXPECT_TRUE(drag.dragPlaylistId().isEmpty());
}

TEST(SidebarDragState, ASongDroppedOnAUsersPlaylistIsAddedThere) {
    using S = SidebarDragState;
    S drag;
    std::vector<std::pair<std::string, std::string>> added;
    drag.addSong = [&](const std::string& playlist, const std::string& song) {
        added.emplace_back(playlist, song);
    };
    const QStringList text{"text/plain"};
    static const struct {
        const char* label;
        QStringList keys;
        bool internal;
        const char* song;
        const char* playlist;
        bool taken;
    } rows[] = {
        {"a song row onto a user's playlist", {"text/plain"}, true, "s1", "list-A", true},
        {"text from another program", {"text/plain"}, false, "", "list-A", false},
        {"a drag that names no song", {"text/plain"}, true, "", "list-A", false},
        {"an automatic playlist", {"text/plain"}, true, "s1", "auto_favorites", false},
        {"no playlist (the end zone)", {"text/plain"}, true, "s1", "", false},
        {"another kind of drag", {"application/x-other"}, true, "s1", "list-A", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        added.clear();
        EXPECT_EQ(drag.acceptsSong(row.keys, row.internal, row.song, row.playlist), row.taken);
        EXPECT_EQ(drag.dropSong(row.keys, row.internal, row.song, row.playlist), row.taken);
        EXPECT_EQ(added.size(), row.taken ? 1u : 0u);
        if (row.taken) {
            EXPECT_EQ(added[0], (std::pair<std::string, std::string>{row.playlist, row.song}));
        }
    }
    // A sidebar row's own drag is a reorder, never a song.
    drag.startDrag(S::Playlists, "list-B");
    EXPECT_FALSE(drag.acceptsSong(text, true, "s1", "list-A"));
}

TEST(SidebarDragState, ExitAndEnterInEitherOrderEndOnTheNewTarget) {
    using S = SidebarDragState;
    for (const bool exitFirst : {true, false}) {
        S drag;
        drag.startDrag(S::Playlists, "A");
        drag.enter(S::Playlists, 2);
        if (exitFirst) {
            drag.exit(S::Playlists, 2);
            drag.enter(S::Playlists, 3);
        } else {
            drag.enter(S::Playlists, 3);
            drag.exit(S::Playlists, 2);
        }
        EXPECT_EQ(drag.dropPlaylistIndex(), 3);
        EXPECT_TRUE(drag.showsMark(S::Playlists, 3));
        EXPECT_FALSE(drag.showsMark(S::Playlists, 2));
    }
}

// Over a row the pointer's half picks the place, as over a song row: the upper half is the
// row's own place, the lower half the one after it, so the last row's lower half is the end of
// the section; the end zone below the rows is its own place wherever the pointer is on it.
TEST(SidebarDragState, ARowsLowerHalfMeansThePlaceAfterIt) {
    using S = SidebarDragState;
    const struct {
        int target;
        double y;
        double height;
        int place;
    } places[] = {
        {0, 0, 36, 0}, {0, 17.9, 36, 0}, {0, 18, 36, 1}, {0, 35, 36, 1},
        {2, 30, 36, 3}, {3, 0, 0, 3},    {3, 5, 0, 3},
    };
    for (const auto& p : places) {
        EXPECT_EQ(S::dropIndexAt(p.target, p.y, p.height), p.place)
            << p.target << " at " << p.y << " of " << p.height;
    }

    // Three devices: the first dropped on the last one's lower half goes last; its upper half
    // puts it before the last one. The mark shows where the drop goes.
    for (const auto& [y, place] : {std::pair{30.0, 3}, std::pair{6.0, 2}}) {
        S drag;
        std::vector<std::pair<std::string, long long>> moves;
        drag.moveDevice = [&](const std::string& id, long long index) {
            moves.emplace_back(id, index);
        };
        drag.startDrag(S::Devices, "d0");
        drag.enter(S::Devices, 2, S::dropIndexAt(2, y, 36));
        EXPECT_EQ(drag.dropDeviceIndex(), place);
        EXPECT_TRUE(drag.showsMark(S::Devices, place));
        EXPECT_FALSE(drag.showsMark(S::Devices, 5 - place));
        drag.commitDeviceDrop(S::dropIndexAt(2, y, 36));
        EXPECT_EQ(moves, (std::vector<std::pair<std::string, long long>>{{"d0", place}}));
    }

    // From row 1's lower half into row 2's upper half the place stays 2, whichever target
    // hears of the move first; the row left no longer holds the place once the drag is off it.
    for (const bool exitFirst : {true, false}) {
        S drag;
        drag.startDrag(S::Playlists, "A");
        drag.enter(S::Playlists, 1, S::dropIndexAt(1, 30, 36));
        if (exitFirst) {
            drag.exit(S::Playlists, 1);
            drag.enter(S::Playlists, 2, S::dropIndexAt(2, 4, 36));
        } else {
            drag.enter(S::Playlists, 2, S::dropIndexAt(2, 4, 36));
            drag.exit(S::Playlists, 1);
        }
        EXPECT_EQ(drag.dropPlaylistIndex(), 2);
        drag.exit(S::Playlists, 2);
        EXPECT_EQ(drag.dropPlaylistIndex(), std::nullopt);
    }
}

TEST(SidebarPlaylistEditor, CreatesTrimmedNamesAndSelectsThem) {
    SidebarPlaylistEditor editor;
    std::vector<std::string> created;
    std::function<void(std::optional<std::string>)> pending;
    std::vector<std::string> selected;
    editor.onCreatePlaylist = [&](const std::string& name, auto answer) {
        created.push_back(name);
        pending = std::move(answer);
    };
    editor.onSelectPlaylist = [&](const std::string& id) { selected.push_back(id); };

    const struct {
        const char* typed;
        bool creates;
    } cases[] = {{"  Road Trip \n", true}, {"", false}, {" \t\n", false}, {"<b>x</b>", true}};
    for (const auto& row : cases) {
        editor.beginNewPlaylist();
        editor.setNewName(row.typed);
        editor.commitNewPlaylist();
        EXPECT_FALSE(editor.isCreating());
        EXPECT_TRUE(editor.newName().isEmpty());
    }
    EXPECT_EQ(created, (Ids{"Road Trip", "<b>x</b>"}));
    pending(std::string("new-id"));
    pending(std::nullopt);
    EXPECT_EQ(selected, (Ids{"new-id"}));

    // Escape and focus loss close the field; a focus loss while another window is active
    // keeps the typed name; the plus empties an open field.
    editor.beginNewPlaylist();
    editor.setNewName("kept");
    editor.newPlaylistFocusLost(false);
    EXPECT_TRUE(editor.isCreating());
    EXPECT_EQ(editor.newName(), "kept");
    editor.beginNewPlaylist();
    EXPECT_TRUE(editor.newName().isEmpty());
    editor.newPlaylistFocusLost(true);
    EXPECT_FALSE(editor.isCreating());
    editor.beginNewPlaylist();
    editor.setNewName("x");
    editor.cancelNewPlaylist();
    EXPECT_FALSE(editor.isCreating());
    EXPECT_EQ(created.size(), 2u);
}

TEST(SidebarPlaylistEditor, RenamesOnlyToANewName) {
    SidebarPlaylistEditor editor;
    std::vector<std::pair<std::string, std::string>> renamed;
    editor.onRenamePlaylist = [&](const std::string& id, const std::string& name) {
        renamed.emplace_back(id, name);
    };
    const struct {
        const char* typed;
        bool renames;
    } cases[] = {
        {"Mix", false},      {"  Mix  ", false}, {"", false},
        {"Mi\u0301x", true}, {"mix", true}, // letter case counts
        {"Mix 2", true},
    };
    for (const auto& row : cases) {
        editor.beginRename("p1", "Mix");
        EXPECT_EQ(editor.renameText(), "Mix");
        editor.setRenameText(QString::fromUtf8(row.typed));
        editor.commitRename("Mix");
        EXPECT_TRUE(editor.renamingId().isEmpty());
    }
    EXPECT_EQ(renamed.size(), 3u);
    // Canonically equal names are the same name.
    editor.beginRename("p1", QString::fromUtf8("Caf\u00e9"));
    editor.setRenameText(QString::fromUtf8("Cafe\u0301"));
    editor.commitRename(QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(renamed.size(), 3u);

    // A focus loss of a superseded rename leaves the newer one open.
    editor.beginRename("p1", "Mix");
    editor.beginRename("p2", "Other");
    editor.renameFocusLost("p1", true);
    EXPECT_EQ(editor.renamingId(), "p2");
    editor.renameFocusLost("p2", false);
    EXPECT_EQ(editor.renamingId(), "p2");
    editor.cancelRename();
    EXPECT_TRUE(editor.renamingId().isEmpty());

    // System playlists have no menu; others rename and archive.
    EXPECT_TRUE(editor.menuEntries("auto_favorites", "Favorites").isEmpty());
    ASSERT_EQ(editor.menuEntries("p3", "Three").size(), 2);
    std::vector<std::string> archived;
    editor.onDeletePlaylist = [&](const std::string& id) { archived.push_back(id); };
    editor.chooseMenuEntry("auto_favorites", "Favorites", 1);
    editor.chooseMenuEntry("p3", "Three", 1);
    editor.chooseMenuEntry("p3", "Three", 0);
    EXPECT_EQ(archived, (Ids{"p3"}));
    EXPECT_EQ(editor.renamingId(), "p3");
    EXPECT_EQ(editor.renameText(), "Three");
}

// Records into `lit` each change of the row's light, at the clock's time in milliseconds.
void recordLitChanges(SidebarRowLight& light, test::ManualClock& clock,
                      std::vector<std::pair<long long, bool>>& lit) {
    QObject::connect(&light, &SidebarRowLight::changed, [&] {
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
        if (lit.empty() || lit.back().second != light.isLit()) {
            lit.emplace_back(at, light.isLit());
        }
    });
}

TEST(SidebarRowLight, LightsWhenSelectedOrAfterTheStrike) {
    test::ManualClock clock;
    SidebarRowLight light(clock);
    std::vector<std::pair<long long, bool>> lit;
    recordLitChanges(light, clock, lit);
    light.setHovered(true);
    clock.advance(1s);
    EXPECT_EQ(lit, (std::vector<std::pair<long long, bool>>{
                       {0, true}, {80, false}, {140, true}, {180, false}, {260, true}}));
    EXPECT_EQ(light.glowRadius(), 8);

    // Leaving mid-strike puts it out at once; coming back strikes from the start.
    lit.clear();
    light.setHovered(false);
    light.setHovered(true);
    clock.advance(100ms);
    light.setHovered(false);
    clock.advance(1s);
    EXPECT_FALSE(light.isLit());

    light.setSelected(true);
    EXPECT_TRUE(light.isLit());
    EXPECT_EQ(light.glowRadius(), 12);
    light.setHovered(true);
    clock.advance(70ms);
    EXPECT_TRUE(light.isLit()); // the strike shows nothing on the selected row
}

// While a card holds the window the rows hear the pointer but take no clicks: the pointer
// lights none of them, on it before the card came or arriving after, and a row it rests on
// when the card goes strikes from the first step. The selected row stays lit throughout.
TEST(SidebarRowLight, ThePointerLightsOnlyARowThatTakesClicks) {
    test::ManualClock clock;
    SidebarRowLight light(clock);
    std::vector<std::pair<long long, bool>> lit;
    recordLitChanges(light, clock, lit);
    light.setHovered(true);
    clock.advance(1s);
    ASSERT_TRUE(light.isLit());
    light.setInteractive(false);
    EXPECT_FALSE(light.isLit()) << "a row under a card stays lit";
    clock.advance(1s);
    light.setHovered(false);
    light.setHovered(true);
    clock.advance(1s);
    EXPECT_FALSE(light.isLit()) << "the pointer lit a row under a card";

    lit.clear();
    light.setInteractive(true);
    clock.advance(1s);
    EXPECT_EQ(lit, (std::vector<std::pair<long long, bool>>{
                       {3000, true}, {3080, false}, {3140, true}, {3180, false}, {3260, true}}));

    light.setSelected(true);
    light.setInteractive(false);
    EXPECT_TRUE(light.isLit());
    EXPECT_EQ(light.glowRadius(), 12);
}

TEST(SidebarRowLight, TheGearBreathesOnlyWhileUnlit) {
    test::ManualClock clock;
    SidebarRowLight gear(clock);
    EXPECT_FALSE(gear.isBreathing());
    gear.setAttention(true);
    EXPECT_TRUE(gear.isBreathing());
    gear.setHovered(true);
    clock.advance(1s);
    EXPECT_FALSE(gear.isBreathing());
    gear.setHovered(false);
    EXPECT_TRUE(gear.isBreathing());
    gear.setSelected(true);
    EXPECT_FALSE(gear.isBreathing());
    gear.setSelected(false);
    gear.setAttention(false);
    EXPECT_FALSE(gear.isBreathing());
}

} // namespace
} // namespace vorrata
