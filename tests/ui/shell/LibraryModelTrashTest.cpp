/*
 * Checks what becomes of songs and files removed from the library, with and without the Trash,
 * inside a private home. The usual path is to scan generated songs, load the library's roads and
 * hand removeFromLibrary a step that picks the songs, then to compare the model, the files on
 * disk, the Trash's folders and the recorded removed paths. The Trash's place follows
 * XDG_DATA_HOME, which the fixture points into the home and some tests change. Environment and
 * working folder belong to the whole process, so the fixture unsets the variable and a guard
 * object restores the folder.
 */
#include "LibraryModelTestSupport.h"

#include "base/Log.h"
#include "support/Process.h"

#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vorrata {
namespace {

using test::await;

// Sets or clears the immutable flag of a folder, which holds even against root.
bool setImmutable(const std::filesystem::path& folder, bool on) {
    // O_DIRECTORY makes the open fail for anything that is not a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    // The present flags are read first because FS_IOC_SETFLAGS replaces the whole set: writing the
    // immutable bit alone would drop the others. Where the file system does not support these
    // flags the call fails and the result is false.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Makes `folder` refuse to give up its files: no write permission, and for root, which
// ignores permissions, the immutable flag where the file system has one. False when neither
// holds here.
bool makeReadOnly(const std::filesystem::path& folder) {
    // The permission has to go first: once the immutable flag is set, the folder's mode can no
    // longer be changed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    if (::geteuid() == 0) {
        // The result is ignored, since the probe below decides whether the folder really refuses
        // writes.
        setImmutable(folder, true);
    }
    const auto probe = folder / ".probe";
    // Tries a real write instead of relying on the calls above. The temporary stream is closed at
    // the end of this statement, so a probe that was created can be removed again; removing a
    // missing one is no error.
    const bool writable = std::ofstream(probe).good();
    std::filesystem::remove(probe);
    return !writable;
}

// Undoes makeReadOnly in reverse order: while the immutable flag is set, the permissions cannot be
// changed back.
void makeWritable(const std::filesystem::path& folder) {
    if (::geteuid() == 0) {
        setImmutable(folder, false);
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
}

// Gives the base fixture a Trash inside the private home. The inherited `trash` member is made
// before SetUp runs, and some tests change XDG_DATA_HOME later still, so they rely on the Trash's
// place being looked up at the time of a move.
class LibraryModelTrash : public test::LibraryModelTest {
protected:
    void SetUp() override {
        // The Trash lives in the data folder, on the same file system as the music.
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        std::filesystem::create_directories(home.path() / "data");
    }
    void TearDown() override {
        // Runs after a failed ASSERT as well, so a folder that a test locked is opened again and
        // its files can be deleted.
        if (!locked.empty()) {
            makeWritable(locked);
        }
        ::unsetenv("XDG_DATA_HOME");
    }
    std::string idOf(const LibraryModel& model, const std::string& title) {
        for (const Track& track : model.tracks()) {
            if (track.title == title) {
                return track.id;
            }
        }
        // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with an
        // empty id.
        ADD_FAILURE() << "no song " << title;
        return {};
    }
    /** The music folder scanned into the library, and the library's roads over it, loaded. */
    std::unique_ptr<test::LibraryRoads> scannedLibrary() {
        // The scan has to come before the reload, because the model shows a snapshot of what was
        // stored when it loaded.
        test::scanInto(music);
        auto roads = makeLibrary();
        await(roads->library.reload());
        return roads;
    }
    std::filesystem::path trashFiles() { return home.path() / "data" / "Trash" / "files"; }
    // Collects the original places of the trashed files from the Path lines of the info files. The
    // list is sorted because a directory iterator promises no order, and it is empty while there
    // is no info folder.
    std::vector<std::string> trashInfoPaths() {
        std::vector<std::string> paths;
        const auto info = home.path() / "data" / "Trash" / "info";
        if (!std::filesystem::exists(info)) {
            return paths;
        }
        for (const auto& entry : std::filesystem::directory_iterator(info)) {
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);) {
                // Only a line that begins with the key counts. The five characters of "Path=" are
                // cut off and the percent-encoding is undone, so "Path=/m/a%20b.flac" gives "/m/a
                // b.flac".
                if (line.rfind("Path=", 0) == 0) {
                    paths.push_back(
                        QUrl::fromPercentEncoding(QByteArray::fromStdString(line.substr(5)))
                            .toStdString());
                }
            }
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The folder a test has made read-only, or empty when there is none; TearDown opens it again.
    std::filesystem::path locked;
};

TEST_F(LibraryModelTrash, MovesTheRemovedSongsFilesToTheTrash) {
    const auto one = test::song(music, "one", "One", "Ann", "Alb");
    const auto two = test::song(music, "two", "Two", "Ann", "Alb");
    const auto kept = test::song(music, "kept", "Kept", "Bob", "Other");
    test::scanInto(music);
    auto modelRoads = makeLibrary();
    LibraryModel* model = &modelRoads->library;
    await(model->reload());
    const auto& tracks = model->tracks();
    // "One" and "Two" share the album, so the album id of either removes both, while "Kept"
    // belongs to another artist and album. The id is copied, so the step does not lean on the
    // model's track list.
    const std::string album = std::find_if(tracks.begin(), tracks.end(), [](const Track& t) {
                                  return t.title == "One";
                              })->albumId;
    await(modelRoads->runner.removeFromLibrary([album](RemovalStore& removals) {
        return MetadataRunner::removeAlbumStep(removals, album, true);
    }));
    ASSERT_EQ(model->tracks().size(), 1u);
    EXPECT_EQ(model->tracks()[0].title, "Kept");
    EXPECT_FALSE(std::filesystem::exists(one));
    EXPECT_FALSE(std::filesystem::exists(two));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(trashFiles() / "one.flac"));
    EXPECT_TRUE(std::filesystem::exists(trashFiles() / "two.flac"));
    EXPECT_EQ(trashInfoPaths(), (std::vector<std::string>{one.string(), two.string()}));
    // A program outside this code base has to find the entries too. When it is missing the test
    // fails instead of passing without this check.
    if (test::hasProgram("trash-list")) {
        const auto listed = test::runProcess({"trash-list"});
        EXPECT_NE(listed.output.find(one.string()), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find(two.string()), std::string::npos) << listed.output;
    } else {
        ADD_FAILURE() << "trash-list is missing (scripts/setup installs trash-cli)";
    }
    EXPECT_TRUE(DesktopLibraryWriter().removedFilePaths().empty()) << "trashed files are gone";
}

// The person adds the whole home as a music folder, moves a song to the Trash and refreshes;
// the next start reloads what the scan stored. Songs of the caches, of our own data folder
// (the converted copies for phones) and of hidden places are never songs of the library.
class LibraryModelTrashInHome : public LibraryModelTrash {
protected:
    // Goes through three starts over one home: all visible songs, then without the trashed "One",
    // then also without the hidden "Two". `trashFiles` is where the caller expects the Trash to
    // be. An ASSERT in here ends only this function, so callers should have nothing after it that
    // depends on its success.
    void trashedSongsStayOutOfAScannedHome(const std::filesystem::path& trashFiles) {
        const auto& home = this->home.path();
        test::song(music, "one", "One", "Ann", "Alb");
        const auto two = test::song(music, "two", "Two", "Ann", "Alb");
        test::song(music, "three", "Three", "Ann", "Alb");
        for (const char* folder : {".cache/player", ".vorrata/converted", ".secret"}) {
            std::filesystem::create_directories(home / folder);
        }
        test::song(home / ".cache" / "player", "cached", "Cached", "Ann", "Alb");
        test::song(home / ".vorrata" / "converted", "copy", "Copy", "Ann", "Alb", {}, "m4a");
        test::song(home / ".secret", "secret", "Secret", "Ann", "Alb");
        // A hidden file in a folder that is not hidden, unlike the three songs above.
        test::song(home / "Music", ".dotted", "Dotted", "Ann", "Alb");
        const auto titles = [](const LibraryModel& model) {
            std::vector<std::string> seen;
            for (const Track& track : model.tracks()) {
                seen.push_back(track.title);
            }
            std::sort(seen.begin(), seen.end());
            return seen;
        };
        // Scans and then builds new roads, as a restart would, so the model can show only what the
        // scan left in the library file.
        const auto startAfterRefresh = [&] {
            test::scanInto(home);
            auto roads = makeLibrary();
            await(roads->library.reload());
            return roads;
        };

        auto roads = startAfterRefresh();
        ASSERT_EQ(titles(roads->library), (std::vector<std::string>{"One", "Three", "Two"}));
        std::string id;
        for (const Track& track : roads->library.tracks()) {
            if (track.title == "One") {
                id = track.id;
            }
        }
        await(roads->runner.removeFromLibrary([id](RemovalStore& removals) {
            return MetadataRunner::removeSongStep(removals, id, true);
        }));
        // Has to hold before the next scan: if the song were not in this folder, its absence from
        // the library would not show that the Trash is passed over.
        ASSERT_TRUE(std::filesystem::exists(trashFiles / "one.flac"));
        // The old roads are released before the next scan, as they would be between two runs of
        // the application.
        roads.reset();

        roads = startAfterRefresh();
        EXPECT_EQ(titles(roads->library), (std::vector<std::string>{"Three", "Two"}))
            << "the Trash was scanned back in";
        roads.reset();

        // A song put out of sight leaves the library as a deleted one does.
        std::filesystem::create_directories(music / ".old");
        // The file still exists below the scanned home; only the dot in the folder's name takes it
        // out of the library.
        std::filesystem::rename(two, music / ".old" / "two.flac");
        roads = startAfterRefresh();
        EXPECT_EQ(titles(roads->library), std::vector<std::string>{"Three"});
    }
};

TEST_F(LibraryModelTrashInHome, ASongMovedToTheTrashStaysOutOfAScannedHome) {
    // The data folder is not hidden here: the Trash is known by where it is, not by its name.
    trashedSongsStayOutOfAScannedHome(trashFiles());
}

TEST_F(LibraryModelTrashInHome, ASongMovedToTheDefaultTrashStaysOutOfAScannedHome) {
    ::unsetenv("XDG_DATA_HOME");
    // SetUp made this folder. It is still empty here, which matters because remove throws for a
    // folder that holds something.
    std::filesystem::remove(home.path() / "data");
    trashedSongsStayOutOfAScannedHome(home.path() / ".local/share/Trash/files");
}

TEST_F(LibraryModelTrash, NoneOfTheClosedFoldersGivesSongsEvenWhenAddedOutright) {
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    // The fixture's TearDown clears only XDG_DATA_HOME, so this variable needs its own guard,
    // which also works when the test ends early.
    const auto restore = qScopeGuard([] { ::unsetenv("XDG_CACHE_HOME"); });
    const std::vector<std::filesystem::path> closed = {home.path() / "data" / "Trash" / "files",
                                                       home.path() / "cache" / "songs",
                                                       home.path() / ".vorrata" / "converted"};
    for (const auto& folder : closed) {
        std::filesystem::create_directories(folder);
        test::song(folder, "stray", "Stray", "Ann", "Alb");
    }
    std::vector<std::filesystem::path> roots = closed;
    // The data folder is not one of the closed folders itself. A scan that starts there has to
    // stop at the Trash further down, while the other three roots are closed from the start.
    roots.push_back(home.path() / "data");
    AVAudioMetadataReader reader;
    for (const auto& root : roots) {
        const ScanResult result = LibraryScanner(reader, home.path() / "art").scan({root});
        EXPECT_TRUE(result.songs.empty()) << root;
        // The stray songs have to be passed over, not opened and counted as failures.
        EXPECT_EQ(result.unreadableCount, 0) << root;
    }
}

TEST_F(LibraryModelTrash, WithoutTheTrashNothingMovesAndThePathsAreRecorded) {
    const auto one = test::song(music, "one", "One", "Ann", "Alb");
    auto modelRoads = scannedLibrary();
    LibraryModel* model = &modelRoads->library;
    const std::string id = idOf(*model, "One");
    await(modelRoads->runner.removeFromLibrary([id](RemovalStore& removals) {
        // The last argument, false, asks for no Trash: the song leaves the library while its file
        // stays in the music folder.
        return MetadataRunner::removeSongStep(removals, id, false);
    }));
    EXPECT_TRUE(model->tracks().empty());
    EXPECT_TRUE(std::filesystem::exists(one));
    EXPECT_FALSE(std::filesystem::exists(trashFiles()));
    EXPECT_EQ(DesktopLibraryWriter().removedFilePaths(),
              std::unordered_set<std::string>{one.string()});
}

// Three songs of one artist meet three fates in a single removal: "free" can go to the Trash,
// "gone" has already vanished from the disk, and "stuck" lies in a folder that is made read-only.
// A refusal of one file must not hold up the others.
TEST_F(LibraryModelTrash, ARefusedFileIsLoggedRecordedAndNotScannedBack) {
    const auto folder = music / "locked";
    std::filesystem::create_directories(folder);
    const auto stuck = test::song(folder, "stuck", "Stuck", "Ann", "Alb");
    const auto gone = test::song(music, "gone", "Gone", "Ann", "Alb");
    const auto free = test::song(music, "free", "Free", "Ann", "Alb");
    test::scanInto(music);
    auto modelRoads = makeLibrary();
    LibraryModel* model = &modelRoads->library;
    await(model->reload());
    ASSERT_EQ(model->tracks().size(), 3u);
    std::filesystem::remove(gone); // vanished since the scan: the Trash cannot take it either
    // Set before the folder is locked, so that TearDown opens it even if locking stops halfway.
    locked = folder;
    const bool readOnly = makeReadOnly(folder);

    LogCapture capture;
    // All three songs are by Ann, so the first track gives the right artist whatever the order.
    const std::string artist = model->tracks().front().artistId;
    await(modelRoads->runner.removeFromLibrary([artist](RemovalStore& removals) {
        return MetadataRunner::removeArtistStep(removals, artist, true);
    }));
    // Opened before the checks, so a failed one leaves nothing locked. With `locked` cleared,
    // TearDown does not do it a second time.
    makeWritable(folder);
    locked.clear();

    EXPECT_TRUE(model->tracks().empty());
    EXPECT_FALSE(std::filesystem::exists(free));
    EXPECT_EQ(trashInfoPaths(), (std::vector<std::string>{free.string()}))
        << "a refused file leaves no Trash entry behind";
    std::vector<std::string> refused{gone.string()};
    if (readOnly) {
        refused.push_back(stuck.string());
        EXPECT_TRUE(std::filesystem::exists(stuck));
    } else {
        // Root on a file system without the immutable flag: only the vanished file is refused.
        std::cerr << "note: " << folder << " could not be made read-only; checking the vanished "
                  << "file only\n";
    }
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        const auto lines = capture.lines();
        // Each refused file is logged exactly once. The ": " after the path belongs to the
        // compared prefix, so the line of a longer path that begins the same way does not match.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.rfind("[LibraryModel] trash failed for " + path +
                                                          ": ",
                                                      0) == 0;
                                }),
                  1);
    }
    const auto recorded = DesktopLibraryWriter().removedFilePaths();
    // Compared as sets, because the order in which the paths were recorded does not matter.
    EXPECT_EQ(recorded, std::unordered_set<std::string>(refused.begin(), refused.end()));

    // The file that stayed is not brought back by the next scan of its folder.
    const auto scan = test::runProcess({VORRATA_SCAN_TOOL, music.string()});
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    // The folder can be written again by now, so a "stuck" file that stayed in place is kept out
    // by its recorded path and not by the lock.
    await(model->reload());
    EXPECT_TRUE(model->tracks().empty());
}

// The files the folder holds, as names; none when it does not exist.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // A plain file at this path gives an empty list as well.
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Sorted so that callers can compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the test's body with `folder` as the working folder, and goes back afterwards.
class InFolder {
public:
    // The old working folder is remembered in the initializer, before the switch. `folder` is made
    // when it is missing and is left in place afterwards.
    explicit InFolder(const std::filesystem::path& folder)
        : mBefore(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(mBefore); }
    // Not copyable, because each copy would set the working folder back once more when it is
    // destroyed.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path mBefore;
};

// A new account has no data folder yet, and a data folder named by a relative path is no
// data folder: the Trash is made under ~/.local/share, private to the user, and the working
// folder is never used.
TEST_F(LibraryModelTrash, WithoutADataFolderTheTrashIsMadeInTheHome) {
    // A null pointer stands for the variable not being set at all, which differs from an empty
    // value.
    const char* const dataHomes[] = {nullptr, "relative/data"};
    for (const char* dataHome : dataHomes) {
        SCOPED_TRACE(dataHome ? dataHome : "XDG_DATA_HOME unset");
        // Clears what the round before left, so that the Trash and its parent folders have to be
        // made anew each time.
        std::filesystem::remove_all(home.path() / ".local");
        if (dataHome) {
            ::setenv("XDG_DATA_HOME", dataHome, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // Made again in each round, because the first round moves the file to the Trash.
        const auto one = test::song(music, "one", "One", "Ann", "Alb");
        auto modelRoads = scannedLibrary();
        LibraryModel* model = &modelRoads->library;
        const std::string id = idOf(*model, "One");
        const auto work = home.path() / "work";
        {
            // The await has to finish inside this scope, so that the whole removal runs with
            // `work` as the working folder. If the relative "relative/data" were used, it would
            // appear below `work`.
            InFolder inWork(work);
            await(modelRoads->runner.removeFromLibrary([id](RemovalStore& removals) {
                return MetadataRunner::removeSongStep(removals, id, true);
            }));
        }
        EXPECT_TRUE(model->tracks().empty());
        EXPECT_FALSE(std::filesystem::exists(one));
        EXPECT_EQ(namesIn(work), std::vector<std::string>{}) << "nothing in the working folder";
        // This local path hides the fixture's `trash` member for the rest of the round.
        const auto trash = home.path() / ".local" / "share" / "Trash";
        EXPECT_EQ(namesIn(trash / "files"), std::vector<std::string>{"one.flac"});
        EXPECT_EQ(namesIn(trash / "info"), std::vector<std::string>{"one.flac.trashinfo"});
        std::ifstream info(trash / "info" / "one.flac.trashinfo");
        std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
        // The path is compared without percent-encoding, which works as long as the home's path
        // has no characters that need it. The text has to match up to the date, which differs from
        // run to run.
        EXPECT_EQ(text.rfind("[Trash Info]\nPath=" + one.string() + "\nDeletionDate=", 0), 0u)
            << text;
        for (const auto& folder : {trash, trash / "files", trash / "info"}) {
            // The mask 0777 leaves out special bits such as set-group-ID, which a folder can
            // inherit from its parent. The rest must be exactly 0700.
            EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all)
                << folder;
        }
        std::filesystem::remove_all(trash);
    }
}

// Where no Trash can be made (the data folder, or the Trash's own folder, is a file in the
// way), nothing is removed: the songs stay in the library, the files where they are, the log
// names the file whose Trash could not be had and the window is told why.
TEST_F(LibraryModelTrash, WhenNoTrashCanBeMadeTheSongsStayAndTheWindowIsTold) {
    const auto one = test::song(music, "one", "One", "Ann", "Alb");
    const auto two = test::song(music, "two", "Two", "Ann", "Alb");
    test::scanInto(music);
    // `dataHome` becomes XDG_DATA_HOME, and `inTheWay` is where a plain file is put so that no
    // folder can be made there. In the first case they are the same path; in the second the data
    // folder is usable and the file sits further down.
    struct Case {
        const char* name;
        std::filesystem::path dataHome;
        std::filesystem::path inTheWay;
    } cases[] = {
        {"the data folder is a file", home.path() / "data-file", home.path() / "data-file"},
        {"the Trash's files folder is a file", home.path() / "data",
         home.path() / "data" / "Trash" / "files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        // Needed for the second case, whose Trash folder does not exist yet. In the first case the
        // parent is the home itself, and an existing folder is no error.
        std::filesystem::create_directories(c.inTheWay.parent_path());
        std::ofstream(c.inTheWay) << "x";
        auto modelRoads = makeLibrary();
        LibraryModel* model = &modelRoads->library;
        await(model->reload());
        // In the second round this also shows that the first failed removal took nothing out of
        // the stored library.
        ASSERT_EQ(model->tracks().size(), 2u);
        std::vector<QString> told;
        QObject::connect(&modelRoads->runner, &MetadataRunner::trashUnavailable,
                         [&told](const QString& message) { told.push_back(message); });
        LogCapture capture;
        const std::string album = model->tracks().front().albumId;
        const auto work = home.path() / "work";
        {
            InFolder inWork(work);
            await(modelRoads->runner.removeFromLibrary([album](RemovalStore& removals) {
                return MetadataRunner::removeAlbumStep(removals, album, true);
            }));
        }
        EXPECT_EQ(model->tracks().size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(one));
        EXPECT_TRUE(std::filesystem::exists(two));
        EXPECT_EQ(namesIn(work), std::vector<std::string>{});
        // Differs from a single refused file, whose song leaves the library and whose path is
        // recorded. Here the songs stay, so a recorded path would be wrong.
        EXPECT_TRUE(DesktopLibraryWriter().removedFilePaths().empty());
        // Two files are concerned, but the window is told once for the whole removal.
        ASSERT_EQ(told.size(), 1u);
        // Only the beginning is compared, because the folder named after it differs between the
        // cases.
        EXPECT_TRUE(told[0].startsWith(
            u"The files stay where they are and their songs stay in the library: no Trash can be "
            u"made in "))
            << told[0].toStdString();
        EXPECT_TRUE(capture.contains("[LibraryModel] trash failed for "))
            << "the file whose Trash could not be made is logged";
        // Removes just the blocking file, so the next round, and the final removal after the loop,
        // find the way clear.
        std::filesystem::remove(c.inTheWay);
    }
    // With the way clear the same removal goes through.
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    auto modelRoads = makeLibrary();
    await(modelRoads->library.reload());
    const std::string album = modelRoads->library.tracks().front().albumId;
    await(modelRoads->runner.removeFromLibrary([album](RemovalStore& removals) {
        return MetadataRunner::removeAlbumStep(removals, album, true);
    }));
    EXPECT_TRUE(modelRoads->library.tracks().empty());
    // The working removal uses the same library file as the failed rounds, which shows that they
    // left it fit for use.
    EXPECT_EQ(namesIn(trashFiles()), (std::vector<std::string>{"one.flac", "two.flac"}));
}

TEST_F(LibraryModelTrash, AWriterThatCannotOpenRemovesNothingButReloads) {
    const auto one = test::song(music, "one", "One", "Ann", "Alb");
    const auto blocker = home.path() / "blocker";
    std::ofstream(blocker) << "x";
    // The library file would lie below `blocker`, which is a plain file, so it can be neither
    // opened nor created.
    test::LibraryRoads brokenRoads((blocker / "vorrata.db").string(), tagWriter, trash,
                        [] { return int64_t{0}; });
    LibraryModel& broken = brokenRoads.library;
    LogCapture capture;
    bool stepRan = false;
    await(brokenRoads.runner.removeFromLibrary([&](RemovalStore&) {
        // Must not be reached. The path returned below names a real file, so the checks look at
        // the file as well as at this flag.
        stepRan = true;
        return std::vector<std::string>{one.string()};
    }));
    EXPECT_FALSE(stepRan);
    EXPECT_TRUE(std::filesystem::exists(one));
    EXPECT_TRUE(capture.contains("[LibraryModel] remove from library failed: "));
    // The test never asks for a reload itself, so the single one counted here comes from the
    // failed removal.
    EXPECT_EQ(broken.reloadToken(), 1);
}

} // namespace
} // namespace vorrata

namespace vorrata {
namespace {

// Two files of one name from two folders: the second takes a name of its own in the Trash, and
// each info file leads back to where its file was.
TEST_F(LibraryModelTrash, FilesOfOneNameKeepTheirOwnEntries) {
    // Filled in the order a, b, which is also the sorted order that trashInfoPaths returns.
    std::vector<std::string> originals;
    for (const char* folder : {"a", "b"}) {
        std::filesystem::create_directories(music / folder);
        const auto file = music / folder / "one.flac";
        // Each file holds the name of its folder, so the two can be told apart once they lie in
        // the Trash.
        std::ofstream(file) << folder;
        // Calls the Trash directly, without a library; a file needs no scan to be moved.
        DesktopTrash().moveToTrash(file.string());
        EXPECT_FALSE(std::filesystem::exists(file));
        originals.push_back(file.string());
    }
    // In sorted order "one.2.flac" comes first, because "2" sorts before "f".
    EXPECT_EQ(namesIn(trashFiles()), (std::vector<std::string>{"one.2.flac", "one.flac"}));
    EXPECT_EQ(trashInfoPaths(), originals);
    std::ifstream second(trashFiles() / "one.2.flac");
    // The content "b" shows that the second file took the numbered name and did not replace the
    // first.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "b");
}

// A stored path whose bytes are no valid text would reach the Trash as some other name.
TEST_F(LibraryModelTrash, APathWithoutAnExactFileNameIsRefused) {
    // The byte 0xFF never occurs in UTF-8, so this name cannot be turned into text and back
    // unchanged. The space after it also ends the hex escape, which would otherwise take in any
    // hex digits that follow.
    const std::string path = (music / "bad\xff name.flac").string();
    std::ofstream(path) << "x";
    try {
        DesktopTrash().moveToTrash(path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The exact message is compared because file system errors derive from std::runtime_error
        // too, and would be caught here for some other reason.
        EXPECT_STREQ(error.what(), "the path has no exact form as a file name");
    }
    // The refusal has to come before the file is touched, so it is still under its old name.
    EXPECT_TRUE(std::filesystem::exists(path));
    // A file that does not exist is reported by an exception and not passed over in silence; the
    // runner's handling of vanished files depends on hearing of it.
    EXPECT_THROW(DesktopTrash().moveToTrash((music / "missing.flac").string()), std::runtime_error);
}

} // namespace
} // namespace vorrata
