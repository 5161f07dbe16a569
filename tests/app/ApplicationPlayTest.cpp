// What the whole application does when a song starts: the play is stamped in the library, then
// queued for the other devices, then the recently played lists are read again. The order is
// watched from inside the database: a trigger notes the song's, album's and artist's stamps at
// the moment the queued play is inserted.
#include "app/Application.h"

#include "base/Log.h"
#include "database/LibraryPaths.h"
#include "library/PlaybackContext.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/ScannedAlbum.h"
#include "support/SqliteText.h"
#include "support/ScopedHome.h"
#include "support/Services.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "ui/devices/DevicesModel.h"
#include "ui/library/LibraryModel.h"

#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = 30000; // generous: the machine may be busy many times over

// The library's rows for `statement`, one a line; the program may hold the write lock for a
// moment, which the read waits out.
std::string sql(const std::string& statement, std::initializer_list<test::SqlValue> values = {}) {
    return test::sqlRows(LibraryPaths::databaseFile().string(), statement, values);
}

void change(const std::string& statement) {
    test::sqlRun(LibraryPaths::databaseFile().string(), statement);
}

// Nothing leaves the machine, and with no sign-in the sync session keeps its plays in the outbox.
Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    return options;
}

// Opens the window and waits for the library on screen and the sync session up.
bool startAndShowLibrary(Application& application) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return application.start() &&
           QTest::qWaitFor(
               [&] { return application.isLibraryShown() && application.sync() != nullptr; },
               kWaitMs);
}

struct PlayCase {
    const char* name;
    // The library refuses the stamp: the play must still be queued.
    bool stampRefused;
};

void PrintTo(const PlayCase& playCase, std::ostream* out) {
    *out << playCase.name;
}

class ApplicationPlay : public testing::TestWithParam<PlayCase> {};

TEST_P(ApplicationPlay, StampsThePlayBeforeQueueingItThenReadsTheRecentsAgain) {
    VORRATA_REQUIRE_SERVICE("pulse");
    const test::ScopedHome home;
    // Two songs of one album scanned from the home's music folder, as a user's library is made.
    test::scanAlbum(home.path() / "Music", {"Tide 1", "Tide 2"}, 20);
    change("CREATE TABLE seen_at_queueing (song INTEGER, album INTEGER, artist INTEGER);"
           "CREATE TRIGGER note_queueing AFTER INSERT ON play_outbox BEGIN"
           " INSERT INTO seen_at_queueing VALUES ("
           "  (SELECT lastPlayed FROM songs WHERE id = NEW.songId),"
           "  (SELECT lastPlayed FROM albums WHERE id = NEW.albumId),"
           "  (SELECT lastPlayed FROM artists WHERE id = NEW.artistId)); END;");
    if (GetParam().stampRefused) {
        change("CREATE TRIGGER refuse_stamp BEFORE UPDATE OF lastPlayed ON songs BEGIN"
               " SELECT RAISE(ABORT, 'refused'); END;");
    }

    LogCapture log;
    Application application(offlineOptions());
    ASSERT_TRUE(startAndShowLibrary(application));
    LibraryModel& library = *application.library();
    ASSERT_EQ(library.albums().size(), 1U);
    ASSERT_TRUE(library.recentAlbums().empty());
    const std::string albumId = library.albums().front().id;
    std::vector<Track> album;
    for (const Track& track : library.tracks()) {
        if (track.albumId == albumId) {
            album.push_back(track);
        }
    }
    ASSERT_EQ(album.size(), 2U);

    application.player().play(album, 1, false, PlaybackContext::album(albumId));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sql("SELECT COUNT(*) FROM seen_at_queueing") == "1\n"; }, kWaitMs));
    application.player().pause();
    EXPECT_EQ(sql("SELECT songId FROM play_outbox"), album[1].id + "\n");

    const std::string stamps = sql("SELECT lastPlayed FROM songs WHERE id = ? UNION ALL "
                                   "SELECT lastPlayed FROM albums UNION ALL "
                                   "SELECT lastPlayed FROM artists",
                                   {album[1].id});
    const std::string seen = sql("SELECT song, album, artist FROM seen_at_queueing");
    if (GetParam().stampRefused) {
        // Nothing stamped, and nothing stamped later either: the play is queued all the same.
        EXPECT_EQ(stamps, "\n\n\n");
        EXPECT_EQ(seen, "||\n");
        EXPECT_TRUE(library.recentAlbums().empty());
        // The refusal is put up with, but not in silence.
        EXPECT_TRUE(log.contains("[PlayRecorder] stamping the play of " + album[1].id +
                                 " failed: refused"));
        return;
    }
    EXPECT_FALSE(log.contains("stamping the play"));
    // One stamp on song, album and artist, all in place when the play was queued.
    const std::string stamp = stamps.substr(0, stamps.find('\n'));
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamps, stamp + "\n" + stamp + "\n" + stamp + "\n");
    EXPECT_EQ(seen, stamp + "|" + stamp + "|" + stamp + "\n");
    // The recents were read after the stamp, so they hold the album.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.recentAlbums().empty(); }, kWaitMs));
    EXPECT_EQ(library.recentAlbums().front().id, albumId);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationPlay,
                         testing::Values(PlayCase{"stamped", false},
                                         PlayCase{"stampRefused", true}),
                         [](const testing::TestParamInfo<PlayCase>& info) {
                             return std::string(info.param.name);
                         });

// A started program over a one-song library that notes, at each raise of the device pages'
// revision, the first song's title the library shows then.
class ApplicationEdits : public testing::Test {
protected:
    void SetUp() override {
        VORRATA_REQUIRE_SERVICE("pulse");
        test::scanAlbum(home.path() / "Music", {"Tide"}, 1);
        application = std::make_unique<Application>(offlineOptions());
        ASSERT_TRUE(startAndShowLibrary(*application));
        DevicesModel& devices = application->devices();
        before = devices.settingsRevision();
        QObject::connect(&devices, &DevicesModel::settingsRevisionChanged, &devices, [this] {
            const std::vector<Track>& tracks = application->library()->tracks();
            titlesSeen.push_back(tracks.empty() ? "" : tracks.front().title);
        });
    }

    // A page of edits the relay stored.
    void relayed() { application->sync()->onLibraryEdited(); }
    // Whether the pages' revision reached `raises` above where it began.
    bool raisedBy(int raises) {
        return QTest::qWaitFor(
            [&] { return application->devices().settingsRevision() == before + raises; }, kWaitMs);
    }

    const test::ScopedHome home;
    std::unique_ptr<Application> application;
    int before = 0;
    std::vector<std::string> titlesSeen;
};

// Edits the relay brought are stored by the sync session; the window reads the library again
// and only then tells the device pages, which load their settings once more.
TEST_F(ApplicationEdits, RelayedEditsReloadTheLibraryThenRaiseTheDevicePagesRevision) {
    change("UPDATE songs SET title = 'Tide (relayed)'");
    relayed();
    ASSERT_TRUE(raisedBy(1));
    EXPECT_EQ(titlesSeen, std::vector<std::string>{"Tide (relayed)"});
}

// A relay catching up stores page after page; the pages stored while the library reads are
// shown by one more reading, not by one reading each.
TEST_F(ApplicationEdits, PagesStoredDuringAReadingAreReadOnceMoreTogether) {
    // The library's readings wait until the three pages are stored, so the later two surely
    // arrive while the first one reads: on a busy machine a reading could otherwise end
    // before the next page comes, and each would be read on its own.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    application->library()->beforeSnapshotLoad = [released](int64_t) { released.wait(); };
    change("UPDATE songs SET title = 'Page 1'");
    relayed();
    change("UPDATE songs SET title = 'Page 3'");
    relayed();
    relayed();
    release.set_value();
    ASSERT_TRUE(raisedBy(2));
    EXPECT_EQ(titlesSeen.back(), "Page 3");
    // A later page starts a reading of its own; a third reading left over from the three
    // pages above would be the next one seen instead.
    change("UPDATE songs SET title = 'Page 4'");
    relayed();
    ASSERT_TRUE(raisedBy(3));
    EXPECT_EQ(titlesSeen.back(), "Page 4");
}

} // namespace
} // namespace vorrata
