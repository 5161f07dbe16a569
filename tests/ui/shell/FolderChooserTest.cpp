/*
 * Checks the chooser for folders and pictures, first its plain rules and then the whole sheet over
 * D-Bus. The rule tests call free functions for the start folder, the proposal, the choice between
 * the desktop's chooser and the window's own, the portal's answer and typed paths. The sheet tests
 * build a FolderChooser on a temporary home and either name a service nobody owns or run a
 * FakeFilePortal under that name. Opening and listing finish later on the event loop, so the tests
 * wait for the sheet or its folder before they read entries, message or proposal. A choice comes
 * back through onChosen or, for a picture, through the callback held by the asking
 * ImageFileChooser.
 */
#include "ui/shell/FolderChooser.h"

#include "fakes/FakeFilePortal.h"
#include "ui/kit/ImageFileChooser.h"
#include "support/QtPrinters.h"
#include "support/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorrata {
namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so only a failing
// test takes this long.
constexpr int kWaitMs = 20000;

// Creates missing parents too and accepts a folder that is already there. A failed ASSERT leaves
// only this helper, so the calling test is marked as failed but runs on.
void makeFolder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// WriteOnly empties an existing file, so a second call for the same path replaces its content. The
// QFile closes at the end of the function, which means the text is complete on disk before the
// code under test reads it.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The order under test is the XDG_MUSIC_DIR variable, then the user-dirs file, then ~/Music, then
// the home. A candidate that does not exist is passed over rather than returned.
TEST(FolderChooserRules, StartsInTheMusicFolderThatExistsElseHome) {
    QTemporaryDir scratch;
    const QString home = scratch.path() + "/home";
    makeFolder(home + "/Musik");
    makeFolder(home + "/.config");
    makeFolder(home + "/elsewhere/Tunes");
    makeFolder(scratch.path() + "/config");
    // The folder is called Musik, not Music, so a correct result can only come from this file and
    // not from the ~/Music fallback. The comment and the desktop entry in front make the reader
    // pick the line by its key.
    writeFile(home + "/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    // This second file names another folder, so the result tells which of the two files was read.
    writeFile(scratch.path() + "/config/user-dirs.dirs",
              "XDG_MUSIC_DIR=\"$HOME/elsewhere/Tunes\"\n");
    const QString gone = scratch.path() + "/gone";

    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> environment;
        QString userDirs; // replaces the home's file when set
        QString expected;
    };
    const std::vector<Case> cases = {
        {"the environment's folder",
         {{"XDG_MUSIC_DIR", home + "/elsewhere/Tunes/"}},
         {},
         home + "/elsewhere/Tunes"},
        {"a missing environment folder falls to the file",
         {{"XDG_MUSIC_DIR", gone}},
         {},
         home + "/Musik"},
        {"the user-dirs file with $HOME", {}, {}, home + "/Musik"},
        {"XDG_CONFIG_HOME names the file's folder",
         {{"XDG_CONFIG_HOME", scratch.path() + "/config"}},
         {},
         home + "/elsewhere/Tunes"},
        {"a file naming a missing folder", {}, "XDG_MUSIC_DIR=\"$HOME/Gone\"\n", home},
        {"a file without the entry", {}, "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", home},
    };
    // A row with userDirs overwrites the shared file for the rows after it as well. Such rows
    // therefore stand last; a row that needs the first content would fail behind them.
    for (const Case& c : cases) {
        if (!c.userDirs.isEmpty()) {
            writeFile(home + "/.config/user-dirs.dirs", c.userDirs.toUtf8());
        }
        // A default QProcessEnvironment is empty, so the variables of the session that runs the
        // tests cannot steer the result.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment) {
            environment.insert(name, value);
        }
        EXPECT_EQ(musicFolder(environment, home), c.expected) << c.name;
    }
    // Up to here the home has Musik but no Music, so without the file nothing is left except the
    // home itself.
    ASSERT_TRUE(QFile::remove(home + "/.config/user-dirs.dirs"));
    EXPECT_EQ(musicFolder(QProcessEnvironment(), home), home) << "no file at all";
    makeFolder(home + "/Music");
    EXPECT_EQ(musicFolder(QProcessEnvironment(), home), home + "/Music")
        << "no file, but the usual music folder";
    writeFile(home + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Gone\"\n");
    EXPECT_EQ(musicFolder(QProcessEnvironment(), home), home + "/Music")
        << "a file naming a missing folder, but the usual one is there";
}

// Pictures start in their own folder from the same places, and neither entry of the user-dirs
// file is taken for the other.
TEST(FolderChooserRules, PicturesStartInThePicturesFolderElseHome) {
    QTemporaryDir scratch;
    const QString home = scratch.path() + "/home";
    makeFolder(home + "/Musik");
    makeFolder(home + "/Bilder");
    makeFolder(home + "/.config");
    writeFile(home + "/.config/user-dirs.dirs",
              "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(picturesFolder(QProcessEnvironment(), home), home + "/Bilder");
    EXPECT_EQ(musicFolder(QProcessEnvironment(), home), home + "/Musik");
    QProcessEnvironment environment;
    // The variable points at a folder that exists but differs from the file's entry; only then
    // does the result show which source won.
    environment.insert("XDG_PICTURES_DIR", home + "/Musik");
    EXPECT_EQ(picturesFolder(environment, home), home + "/Musik") << "the environment first";

    // The file still names an existing music folder, so a lookup that took the wrong entry would
    // return Musik here instead of the home.
    writeFile(home + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    EXPECT_EQ(picturesFolder(QProcessEnvironment(), home), home)
        << "no pictures entry and no ~/Pictures: the home, never the music folder";
    makeFolder(home + "/Pictures");
    EXPECT_EQ(picturesFolder(QProcessEnvironment(), home), home + "/Pictures");
}

// Paths are cleaned before they are compared: "/home/ann/Music/.." becomes the home and gives an
// empty proposal. The comparison goes by whole path parts, since "/home/annie" begins with the
// same characters as "/home/ann" and yet is a folder beside it that may be proposed.
TEST(FolderChooserRules, NeverProposesTheHomeOrAFolderHoldingIt) {
    const QString home = "/home/ann";
    const std::vector<std::pair<QString, QString>> cases = {
        {"/home/ann/Music", "/home/ann/Music"},
        {"/home/ann/Music/", "/home/ann/Music"},
        {"/srv/music", "/srv/music"},
        {"/home/annie", "/home/annie"},
        {"/home/ann", ""},
        {"/home/ann/", ""},
        {"/home/ann/Music/..", ""},
        {"/home", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& [listed, expected] : cases) {
        EXPECT_EQ(proposedFolder(listed, home), expected) << listed.toStdString();
    }
}

TEST(FolderChooserRules, TheDesktopChooserFromPortalVersionThree) {
    // No version at all counts like one that is too old; the switch lies between 2 and 3.
    EXPECT_EQ(chooserFor(std::nullopt), FolderChooserKind::InWindow);
    EXPECT_EQ(chooserFor(1U), FolderChooserKind::InWindow);
    EXPECT_EQ(chooserFor(2U), FolderChooserKind::InWindow);
    EXPECT_EQ(chooserFor(3U), FolderChooserKind::Desktop);
    EXPECT_EQ(chooserFor(4U), FolderChooserKind::Desktop);

    // The window id is written in hexadecimal without the 0x prefix, so 0x3a00007 becomes
    // "x11:3a00007". Another platform, or an id of zero, gives an empty string, which stands for
    // no parent window.
    EXPECT_EQ(portalParentWindow("xcb", 0x3a00007), "x11:3a00007");
    EXPECT_EQ(portalParentWindow("xcb", 0), "");
    EXPECT_EQ(portalParentWindow("wayland", 0x3a00007), "");
    EXPECT_EQ(portalParentWindow("offscreen", 12), "");
}

TEST(FolderChooserRules, ReadsThePortalsAnswer) {
    using Kind = PortalAnswer::Kind;
    struct Case {
        uint response;
        QVariantMap results;
        Kind kind;
        QString folder;
    };
    // The address is percent-encoded UTF-8 with a trailing slash: "M%C3%BAsica/" has to come out
    // as "Música" without the slash.
    const QVariantMap chosen{{"uris", QStringList{"file:///home/ann/M%C3%BAsica/"}}};
    // The response code is judged before the results. The rows with 1 and 2 carry the same valid
    // address as the first and must still give no folder. With code 0 the answer fails when the
    // address is absent or does not name a local file, as with sftp.
    const std::vector<Case> cases = {
        {0, chosen, Kind::Chosen, QString::fromUtf8("/home/ann/Música")},
        {1, chosen, Kind::Cancelled, {}},
        {2, chosen, Kind::Failed, {}},
        {0, {}, Kind::Failed, {}},
        {0, {{"uris", QStringList{"sftp://nas/music"}}}, Kind::Failed, {}},
    };
    for (const Case& c : cases) {
        const PortalAnswer answer = readPortalResponse(c.response, c.results);
        EXPECT_EQ(answer.kind, c.kind) << c.response;
        EXPECT_EQ(answer.folder, c.folder) << c.response;
        // A reason is present exactly when the answer failed; a cancelled one gives none.
        EXPECT_EQ(answer.reason.isEmpty(), c.kind != Kind::Failed) << c.response;
    }
    EXPECT_EQ(desktopChooserFailureText("no portal"),
              "The desktop's folder chooser did not open (no portal). Choose a folder here.");
}

TEST(FolderChooserRules, ResolvesTypedText) {
    const QString current = "/music/rock";
    const QString home = "/home/ann";
    // Blanks around the text go first, then the path is cleaned as text. "../jazz" typed while
    // /music/rock is listed gives /music/jazz, and "/srv/../data//tunes" loses both the step up
    // and the double slash. Text that is empty after trimming means the listed folder, a rule that
    // accept() must not apply blindly to the home.
    const std::vector<std::pair<QString, QString>> cases = {
        {"", "/music/rock"},
        {"   ", "/music/rock"},
        {"~", "/home/ann"},
        {"~/Music/", "/home/ann/Music"},
        {"/srv/../data//tunes", "/data/tunes"},
        {"live", "/music/rock/live"},
        {"../jazz", "/music/jazz"},
        {"  /mnt/music  ", "/mnt/music"},
        {"~ann", "/music/rock/~ann"}, // only "~" alone or "~/" means home
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(resolveTypedFolder(typed, current, home), expected) << typed.toStdString();
    }
}

// A chooser whose portal is a name nobody owns, over a music folder with subfolders.
class FolderChooserSheet : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may delete or add folders here
    // without touching the next one. The names cover upper and lower case, a hidden folder and a
    // letter outside ASCII, and the plain file must stay out of the listing.
    FolderChooserSheet() {
        home = scratch.path();
        music = home + "/Music";
        for (const char* sub : {"b-side", "A Side", ".hidden", "Ça"}) {
            makeFolder(music + "/" + sub);
        }
        writeFile(music + "/track.flac", "not a folder");
    }

    // Builds the options on an empty environment with only the music folder set, so the real
    // session has no say in the start folder. The service name decides the route: with no owner
    // the sheet opens, with a fake portal behind it the portal's version decides.
    FolderChooser::Options options(const QString& service) const {
        FolderChooser::Options made;
        made.portalService = service;
        made.home = home;
        made.environment = QProcessEnvironment();
        made.environment.insert("XDG_MUSIC_DIR", music);
        return made;
    }

    // Waits until the chooser reports the folder and gives false on a timeout. It returns at once
    // when the chooser is already there, so it says nothing about a listing made anew for the same
    // folder.
    static bool listed(FolderChooser& chooser, const QString& folder) {
        return QTest::qWaitFor([&] { return chooser.folder() == folder; }, kWaitMs);
    }

    // Removes the whole tree when the fixture goes, by which time the chooser local to the test is
    // gone.
    QTemporaryDir scratch;
    QString home;
    QString music;
    // What onChosen delivered, in order of arrival. It stays empty as long as nothing was chosen.
    std::vector<QString> chosen;
};

TEST_F(FolderChooserSheet, WithoutAPortalTheSheetListsTakesATypedFolderAndSaysWhatIsMissing) {
    VORRATA_REQUIRE_SERVICE("dbus");
    // The process id in the name keeps test programs that run side by side on one bus from meeting
    // each other's service.
    FolderChooser chooser(options(
        QStringLiteral("org.vorrata.test.NoPortal%1").arg(QCoreApplication::applicationPid())));
    chooser.onChosen = [this](const QString& folder) { chosen.push_back(folder); };

    chooser.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
    EXPECT_FALSE(chooser.isAsking());
    EXPECT_EQ(chooser.message(), "") << "no portal is no failure";
    ASSERT_TRUE(listed(chooser, music));
    EXPECT_EQ(chooser.entries(), (QStringList{"A Side", "b-side", "Ça"}))
        << "folders only, hidden ones left out, in a reader's order";
    EXPECT_EQ(chooser.pathOf("b-side"), music + "/b-side");

    // Into a subfolder and back up.
    chooser.goTo("b-side");
    ASSERT_TRUE(listed(chooser, music + "/b-side"));
    EXPECT_TRUE(chooser.entries().isEmpty());
    chooser.up();
    ASSERT_TRUE(listed(chooser, music));

    // A missing folder is said, and the sheet stays where it was.
    chooser.goTo("nowhere");
    // A failed move leaves the folder as it was, so there is no change of folder to wait for; the
    // message is the only sign that the attempt has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.message().isEmpty(); }, kWaitMs));
    EXPECT_EQ(chooser.message(), "There is no folder at " + music + "/nowhere.");
    EXPECT_EQ(chooser.folder(), music);
    // The typed name is taken relative to the listed folder. A file that exists is answered like a
    // missing folder, and the answer is there when accept() returns, so no wait is needed.
    chooser.accept("track.flac");
    EXPECT_EQ(chooser.message(), "There is no folder at " + music + "/track.flac.");
    EXPECT_TRUE(chooser.isShown());
    EXPECT_TRUE(chosen.empty());

    // "Add" with a typed absolute path chooses it and closes the sheet.
    chooser.accept(music + "/A Side/");
    EXPECT_FALSE(chooser.isShown());
    // The slash typed at the end is gone from the path that is handed over.
    EXPECT_EQ(chosen, std::vector<QString>{music + "/A Side"});
    EXPECT_EQ(chooser.message(), "");

    // A cancelled sheet chooses nothing; the next opening starts in the music folder again.
    chooser.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
    // The sheet is moved away before it is cancelled. Had it stayed in the music folder, the check
    // after the next opening would pass even if open() kept the old place.
    chooser.goTo("~");
    ASSERT_TRUE(listed(chooser, home));
    chooser.cancel();
    EXPECT_FALSE(chooser.isShown());
    chooser.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
    ASSERT_TRUE(listed(chooser, music));
    // Still the single choice made earlier.
    EXPECT_EQ(chosen.size(), 1U);
}

// A folder the music folders already hold: the sheet says so when it lists it, proposes
// nothing there, and "Add" says it again and stays open; elsewhere it proposes and adds.
TEST_F(FolderChooserSheet, AFolderAlreadyListedIsSaidNeitherProposedNorChosen) {
    VORRATA_REQUIRE_SERVICE("dbus");
    FolderChooser chooser(options(
        QStringLiteral("org.vorrata.test.NoPortal%1").arg(QCoreApplication::applicationPid())));
    chooser.onChosen = [this](const QString& folder) { chosen.push_back(folder); };
    // Gives a sentence for a folder that is already covered and an empty string for a free one.
    // The slash in the prefix matters: without it a neighbour such as "Music2" would count as
    // lying inside "Music".
    chooser.listedText = [this](const QString& folder) {
        return folder == music || folder.startsWith(music + "/") ? folder + " is listed."
                                                                 : QString();
    };

    // The second round reuses the same chooser, which was left on the home with its message
    // cleared. It shows that a new opening returns to the music folder and says again that it is
    // listed.
    for (int round = 0; round < 2; ++round) {
        chooser.open();
        ASSERT_TRUE(listed(chooser, music));
        EXPECT_EQ(chooser.proposal(), "") << "the listed folder is not proposed again";
        EXPECT_EQ(chooser.message(), music + " is listed.");
        chooser.accept(music);
        EXPECT_TRUE(chooser.isShown());
        EXPECT_EQ(chooser.message(), music + " is listed.");
        // A subfolder is refused by the same hook, and the message names the resolved path instead
        // of the typed text.
        chooser.accept("b-side");
        EXPECT_TRUE(chooser.isShown());
        EXPECT_EQ(chooser.message(), music + "/b-side is listed.");
        EXPECT_TRUE(chosen.empty());
        // Said of a path the person then edits, it no longer answers what the field holds.
        chooser.pathEdited();
        EXPECT_EQ(chooser.message(), "");
        chooser.accept("nowhere");
        EXPECT_EQ(chooser.message(), "There is no folder at " + music + "/nowhere.");
        chooser.pathEdited();
        EXPECT_EQ(chooser.message(), "");
        // Up, out of the music folder: the message goes.
        chooser.up();
        ASSERT_TRUE(listed(chooser, home));
        EXPECT_EQ(chooser.message(), "");
        chooser.cancel();
    }
    // Lies beside the music folder, so listedText answers with an empty string and the folder can
    // be proposed and chosen.
    const QString other = home + "/Other";
    makeFolder(other);
    chooser.open();
    ASSERT_TRUE(listed(chooser, music));
    chooser.goTo(other);
    ASSERT_TRUE(listed(chooser, other));
    EXPECT_EQ(chooser.message(), "");
    EXPECT_EQ(chooser.proposal(), other);
    chooser.accept(chooser.proposal());
    EXPECT_FALSE(chooser.isShown());
    EXPECT_EQ(chosen, std::vector<QString>{other});
}

TEST_F(FolderChooserSheet, TheDesktopsChooserIsAskedAndItsAnswerTaken) {
    VORRATA_REQUIRE_SERVICE("dbus");
    const QString service =
        QStringLiteral("org.vorrata.test.Portal%1").arg(QCoreApplication::applicationPid());
    // Version 3 is the lowest for which chooserFor picks the desktop. The fake takes the service
    // name that the options carry, so the chooser finds it instead of a real portal.
    test::FakeFilePortal portal(service, 3);
    FolderChooser chooser(options(service));
    chooser.onChosen = [this](const QString& folder) { chosen.push_back(folder); };

    struct Case {
        const char* name;
        // The response code, the chosen addresses and, where it is not empty, the error text with
        // which the call is refused.
        test::FakeFilePortal::Answer answer;
        std::vector<QString> chosen;
        bool sheet;   // the window's own chooser opens
        QString said; // part of the sheet's message
    };
    const std::vector<Case> cases = {
        {"chosen",
         {0, {QUrl::fromLocalFile(music + "/b-side").toString()}, {}},
         {music + "/b-side"},
         false,
         {}},
        {"cancelled", {1, {}, {}}, {}, false, {}},
        {"ended otherwise", {2, {}, {}}, {}, true, "did not open (it ended without a folder)"},
        {"the call refused",
         {0, {}, "no chooser backend"},
         {},
         true,
         "did not open (no chooser backend)"},
    };
    for (const Case& c : cases) {
        chosen.clear();
        // The row before may have left the sheet open, as "ended otherwise" does, so each row
        // starts by closing it.
        chooser.cancel();
        portal.answerWith(c.answer);
        // Before the request goes out isAsking() may still be false. The wait below therefore
        // needs a request more than this count as well as the end of asking; otherwise it could
        // finish before anything had happened.
        const size_t asked = portal.requests().size();
        chooser.open();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return portal.requests().size() > asked && !chooser.isAsking(); }, kWaitMs))
            << c.name;
        EXPECT_EQ(chosen, c.chosen) << c.name;
        EXPECT_EQ(chooser.isShown(), c.sheet) << c.name;
        // An empty text is contained in every message, so the "chosen" and "cancelled" rows put no
        // demand on the wording.
        EXPECT_TRUE(chooser.message().contains(c.said))
            << c.name << ": " << chooser.message().toStdString();
        // Why the desktop's chooser failed is no answer to a path: an edit leaves it.
        chooser.pathEdited();
        EXPECT_TRUE(chooser.message().contains(c.said)) << c.name;
    }

    // What the desktop's chooser was asked for: one folder, "Add", from the music folder.
    ASSERT_FALSE(portal.requests().empty());
    // The request of the first row; its options do not depend on the answer that was prepared for
    // it.
    const test::FakeFilePortal::Request& request = portal.requests().front();
    EXPECT_EQ(request.title, "Add Folder");
    EXPECT_EQ(request.parentWindow, "") << "no window given";
    EXPECT_EQ(request.options.value("accept_label").toString(), "Add");
    EXPECT_TRUE(request.options.value("directory").toBool());
    EXPECT_FALSE(request.options.value("multiple").toBool());
    // The portal takes current_folder as raw bytes that end in a zero byte, not as a string, so
    // the terminator has to be part of the value.
    EXPECT_EQ(request.options.value("current_folder").toByteArray(), (music + '\0').toUtf8());
}

// A new user's home without a user-dirs file: the sheet opens on ~/Music where there is one,
// and where there is none it lists the home but proposes nothing, so Return adds nothing.
TEST_F(FolderChooserSheet, ANewHomeOpensOnItsMusicFolderAndReturnNeverAddsTheHome) {
    VORRATA_REQUIRE_SERVICE("dbus");
    FolderChooser::Options plain = options(
        QStringLiteral("org.vorrata.test.NoPortal%1").arg(QCoreApplication::applicationPid()));
    // Drops the variable that the fixture sets. The start folder then has to be found through
    // ~/Music, as no user-dirs file exists in this home.
    plain.environment = QProcessEnvironment();
    FolderChooser chooser(plain);
    chooser.onChosen = [this](const QString& folder) { chosen.push_back(folder); };

    chooser.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
    ASSERT_TRUE(listed(chooser, music));
    EXPECT_EQ(chooser.proposal(), music);
    chooser.accept(chooser.proposal());
    EXPECT_EQ(chosen, std::vector<QString>{music});

    // With ~/Music gone the home is the only start folder left, and the home is never proposed.
    ASSERT_TRUE(QDir(music).removeRecursively());
    chooser.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
    ASSERT_TRUE(listed(chooser, home));
    EXPECT_EQ(chooser.proposal(), "");
    // By the rule for typed text an empty field means the listed folder, which here is the home.
    // accept() has to stop before that and ask for a folder, or a bare Return would add the whole
    // home.
    chooser.accept(""); // Return on the empty field
    EXPECT_TRUE(chooser.isShown());
    EXPECT_EQ(chooser.message(), "Choose or type the folder that holds your music.");
    chooser.up();
    // absolutePath() resolves the "..", so the expected text is the plain parent path that the
    // chooser reports.
    ASSERT_TRUE(listed(chooser, QDir(home + "/..").absolutePath()));
    EXPECT_EQ(chooser.proposal(), "") << "nor a folder that holds the home";
    // Blanks alone count as an empty field.
    chooser.accept("   ");
    EXPECT_TRUE(chooser.isShown());
    EXPECT_EQ(chosen.size(), 1U);
    // What the person types is taken, the home too.
    chooser.accept("~");
    EXPECT_FALSE(chooser.isShown());
    EXPECT_EQ(chosen, (std::vector<QString>{music, home}));
}

TEST_F(FolderChooserSheet, AnOldPortalLeavesTheChoiceToTheSheet) {
    VORRATA_REQUIRE_SERVICE("dbus");
    const QString service =
        QStringLiteral("org.vorrata.test.OldPortal%1").arg(QCoreApplication::applicationPid());
    // Version 2 is the highest that is still too old. The portal is there and would answer, so an
    // empty request list shows that the chooser left it alone because of its version.
    test::FakeFilePortal portal(service, 2);
    FolderChooser chooser(options(service));
    chooser.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
    EXPECT_TRUE(portal.requests().empty());
    // An old portal is treated like an absent one: the sheet opens without any word of failure.
    EXPECT_EQ(chooser.message(), "");
}

// The picture chooser's sheet opens in the pictures folder (no user-dirs file: ~/Pictures) and
// lists its subfolders, then the pictures the asking chooser takes; a typed folder is looked
// in, another kind of file is said, and the picture chosen goes to the chooser that asked and
// only to it. A second request cancels the first; closing the sheet answers with nothing.
TEST_F(FolderChooserSheet, APictureIsChosenFromThePicturesFolderForTheOneThatAsked) {
    VORRATA_REQUIRE_SERVICE("dbus");
    const QString pictures = home + "/Pictures";
    makeFolder(pictures + "/Trips");
    // Each name tests one rule: an extension in capitals still counts, a text file does not, WebP
    // depends on who asks, and a hidden picture stays out.
    for (const char* name : {"cover.PNG", "b.jpg", "notes.txt", "anim.webp", ".hidden.png"}) {
        writeFile(pictures + "/" + name, "x");
    }
    FolderChooser::Options made = options(
        QStringLiteral("org.vorrata.test.NoPortal%1").arg(QCoreApplication::applicationPid()));
    // Switches the start folder, the title, the label of the button and what accept() takes from
    // folders to pictures.
    made.pictures = true;
    FolderChooser chooser(std::move(made));
    EXPECT_EQ(chooser.title(), "Choose Picture");
    EXPECT_EQ(chooser.acceptLabel(), "Choose");

    // Keeps its default patterns, which do not include WebP: anim.webp is absent from the first
    // listing. The second chooser names WebP itself and gets to see that file.
    ImageFileChooser cover;
    ImageFileChooser artist;
    artist.setPatterns({"*.png", "*.jpg", "*.jpeg", "*.webp"});
    std::vector<std::optional<QString>> coverAnswers;
    std::vector<std::optional<QString>> artistAnswers;
    // Puts one request through: choose() leaves the callback with the asking chooser, and pick()
    // opens the sheet on its behalf. Each answer is appended, a path for a choice and nullopt for
    // a cancelled request, so the vectors also show an answer that came twice. A failed ASSERT in
    // here leaves only the lambda.
    const auto ask = [&](ImageFileChooser& asking, std::vector<std::optional<QString>>& answers) {
        asking.choose([&answers](std::optional<QString> path) { answers.push_back(path); });
        chooser.pick(&asking);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.isShown(); }, kWaitMs));
        ASSERT_TRUE(listed(chooser, pictures));
    };

    ask(cover, coverAnswers);
    EXPECT_EQ(chooser.entries(), QStringList{"Trips"});
    EXPECT_EQ(chooser.pictures(), (QStringList{"b.jpg", "cover.PNG"}));
    // One folder and two pictures, with the folder in front: row 0 is Trips and row 2 is
    // cover.PNG.
    ASSERT_EQ(chooser.rows().size(), 3);
    EXPECT_TRUE(chooser.rows()[0].toMap()["isFolder"].toBool());
    EXPECT_FALSE(chooser.rows()[2].toMap()["isFolder"].toBool());
    EXPECT_EQ(chooser.proposal(), pictures) << "the field names the folder, no picture";
    // The proposal here is the listed folder, which is no answer to a request for a picture, so
    // the sheet asks for a file and stays open.
    chooser.accept(chooser.proposal());
    EXPECT_EQ(chooser.message(), "Choose or type the picture's file.");
    EXPECT_TRUE(chooser.isShown());
    chooser.accept("notes.txt");
    EXPECT_TRUE(chooser.message().contains("notes.txt is not a picture"))
        << chooser.message().toStdString();
    // A folder typed into the picture sheet is opened in it instead of being handed over.
    chooser.accept("Trips");
    ASSERT_TRUE(listed(chooser, pictures + "/Trips"));
    EXPECT_TRUE(chooser.isShown());
    // An absolute path is taken even though the sheet now lists Trips, not the folder that holds
    // the picture.
    chooser.accept(pictures + "/cover.PNG");
    EXPECT_FALSE(chooser.isShown());
    EXPECT_EQ(coverAnswers, (std::vector<std::optional<QString>>{pictures + "/cover.PNG"}));

    // The artist's photo may be WebP; the cover's request left open is cancelled by it.
    ask(cover, coverAnswers);
    // The cover's request is still open at this point, so pick() for the artist has to settle it
    // first.
    ask(artist, artistAnswers);
    EXPECT_EQ(coverAnswers.back(), std::nullopt) << "the first request is cancelled";
    // The sheet already stood in the pictures folder for the first request, so the wait in ask()
    // can pass on the old listing. Only the WebP file proves that the list was made again with the
    // artist's patterns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chooser.pictures().contains("anim.webp"); }, kWaitMs));
    EXPECT_EQ(chooser.pictures(), (QStringList{"anim.webp", "b.jpg", "cover.PNG"}));
    chooser.cancel();
    EXPECT_EQ(artistAnswers, (std::vector<std::optional<QString>>{std::nullopt}));
    // The path chosen earlier and the one cancellation; closing the artist's sheet must not answer
    // the cover a second time.
    EXPECT_EQ(coverAnswers.size(), 2u) << "nothing more for the cancelled one";
}

// Where the desktop has its chooser, it is asked for one file of the requester's kinds from the
// pictures folder, and what it chose goes to the requester.
TEST_F(FolderChooserSheet, TheDesktopsChooserIsAskedForAPicture) {
    VORRATA_REQUIRE_SERVICE("dbus");
    const QString service =
        QStringLiteral("org.vorrata.test.PicturePortal%1").arg(QCoreApplication::applicationPid());
    test::FakeFilePortal portal(service, 3);
    const QString pictures = home + "/Pictures";
    makeFolder(pictures);
    FolderChooser::Options made = options(service);
    made.pictures = true;
    FolderChooser chooser(std::move(made));
    ImageFileChooser cover;
    std::vector<std::optional<QString>> answers;
    // Two answers on one chooser: a chosen file arrives as its local path, a cancelled dialog as
    // nullopt. In neither case does the window's own sheet open.
    for (const auto& [answer, expected] :
         {std::pair{test::FakeFilePortal::Answer{
                        0, {QUrl::fromLocalFile(pictures + "/a.png").toString()}, {}},
                    std::optional<QString>(pictures + "/a.png")},
          std::pair{test::FakeFilePortal::Answer{1, {}, {}}, std::optional<QString>()}}) {
        portal.answerWith(answer);
        // As with folders, a new request must be seen before the end of asking means anything.
        const size_t asked = portal.requests().size();
        cover.choose([&](std::optional<QString> path) { answers.push_back(path); });
        chooser.pick(&cover);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return portal.requests().size() > asked && !chooser.isAsking(); }, kWaitMs));
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), expected);
        EXPECT_FALSE(chooser.isShown());
    }
    // One answer for each request, none lost and none doubled.
    EXPECT_EQ(answers.size(), 2u);
    const test::FakeFilePortal::Request& request = portal.requests().front();
    EXPECT_EQ(request.title, "Choose Picture");
    EXPECT_EQ(request.options.value("accept_label").toString(), "Choose");
    // The same portal call serves both modes; for pictures the directory option is off and filters
    // limit the kinds of file.
    EXPECT_FALSE(request.options.value("directory").toBool());
    EXPECT_TRUE(request.options.contains("filters"));
    EXPECT_EQ(request.options.value("current_folder").toByteArray(), (pictures + '\0').toUtf8());
}

} // namespace
} // namespace vorrata
