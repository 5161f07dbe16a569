/*
 * Drives the atomic file writer against real files in temporary folders and then inspects the
 * disk, since what it promises is about what others find there. A write goes to a temporary beside
 * the target, and commit puts that in the target's place; a writer destroyed before commit removes
 * it. A process that dies in between leaves the old file whole, and the sweep for stale
 * temporaries clears up after such writers. Entry counts show whether anything stayed behind.
 */
#include "base/AtomicFile.h"

#include "support/FileBytes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

// Counts files and subfolders directly in the folder, dot names included, so a leftover temporary
// shows up although its name is hidden.
size_t entryCount(const fs::path& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesContentAndKeepsPermissionBits) {
    auto folder = test::makeTemporaryFolder();
    auto file = folder / "state.json";
    writeFileAtomically(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    writeFileAtomically(file, "new content");

    EXPECT_EQ(test::readBytes(file), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entryCount(folder), 1u) << "no temporary file may be left behind";
}

TEST(AtomicFile, NewFileGetsTheGivenMode) {
    auto folder = test::makeTemporaryFolder();
    auto file = folder / "secret";
    writeFileAtomically(file, "x", 0600);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AtomicFile, CrashBeforeCommitLeavesTheOldFileWhole) {
    auto folder = test::makeTemporaryFolder();
    auto file = folder / "library.bin";
    std::string old(100000, 'o');
    writeFileAtomically(file, old);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so the writer cannot tidy up as
    // it would when leaving its scope.
    if (child == 0) {
        AtomicFileWriter writer(file);
        writer.write(std::string(50000, 'n'));
        ::_exit(9); // dies between write and rename, as a crash or power cut would
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, and status 9 shows that the child got
    // past the write instead of failing earlier.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);

    EXPECT_EQ(test::readBytes(file), old);
}

TEST(AtomicFile, AbandonedWriterRemovesItsTemporaryAndKeepsTheOldFile) {
    auto folder = test::makeTemporaryFolder();
    auto file = folder / "tags.flac";
    writeFileAtomically(file, "original");
    {
        AtomicFileWriter writer(file);
        writer.write("half of a new");
        // A failed tag write throws before commit; the writer's destructor cleans up.
    }
    EXPECT_EQ(test::readBytes(file), "original");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(AtomicFile, FollowsSymbolicLinksInsteadOfReplacingThem) {
    auto folder = test::makeTemporaryFolder();
    fs::create_directory(folder / "real");
    auto real = folder / "real" / "song.mp3";
    writeFileAtomically(real, "a");
    fs::create_symlink(real, folder / "link.mp3");

    writeFileAtomically(folder / "link.mp3", "b");

    // is_symlink looks at the link itself; a rename onto the link's path would have made it a
    // regular file and left the real one holding "a".
    EXPECT_TRUE(fs::is_symlink(folder / "link.mp3"));
    EXPECT_EQ(test::readBytes(real), "b");
}

TEST(AtomicFile, MissingFolderThrowsAndCreatesNothing) {
    auto folder = test::makeTemporaryFolder();
    EXPECT_THROW(writeFileAtomically(folder / "absent" / "f", "x"), std::system_error);
    EXPECT_EQ(entryCount(folder), 0u);
}

TEST(AtomicFile, NamedTemporaryIsVisibleUntilCommitAndNeverReused) {
    auto folder = test::makeTemporaryFolder();
    fs::create_directory(folder / "real");
    auto real = folder / "real" / "song.flac";
    writeFileAtomically(real, "old");
    fs::create_symlink(real, folder / "link.flac");
    {
        AtomicFileWriter writer(folder / "link.flac", ".vr-NAME.flac");
        // Beside the real file, so the final rename stays within one file system.
        EXPECT_EQ(writer.temporaryPath(), folder / "real" / ".vr-NAME.flac");
        writer.write("new");
        EXPECT_EQ(test::readBytes(writer.temporaryPath()), "new");
        // The first writer still owns this name, so the second must fail without deleting the
        // file, or the commit below would have nothing to rename.
        EXPECT_THROW(AtomicFileWriter(real, ".vr-NAME.flac"), std::system_error)
            << "an existing file of that name must not be taken over";
        writer.commit();
        EXPECT_TRUE(writer.temporaryPath().empty());
    }
    EXPECT_EQ(test::readBytes(real), "new");
    EXPECT_EQ(entryCount(folder / "real"), 1u);
    for (const char* bad : {"", "..", "sub/name"}) {
        EXPECT_THROW(AtomicFileWriter(real, std::string(bad)), std::system_error) << bad;
    }
    EXPECT_EQ(entryCount(folder / "real"), 1u);
}

// Killed writers leave ".<target>.XXXXXX" beside their targets; the sweep deletes those of
// exactly that form once they are older than the given age, and never anything else.
TEST(AtomicFile, StaleTemporariesAreSweptAndNothingElse) {
    auto folder = test::makeTemporaryFolder();
    // Two hours and fifty minutes lie on either side of the one-hour age given to the sweep, with
    // ten minutes to spare for a slow run.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const auto recent = fs::file_time_type::clock::now() - std::chrono::minutes(50);
    // The stream is closed at the end of its own statement, before the time is set; a later flush
    // would put the current time back.
    auto make = [&](const std::string& name, fs::file_time_type when) {
        std::ofstream(folder / name) << "image bytes";
        fs::last_write_time(folder / name, when);
        return folder / name;
    };
    // Kept outside the block because the writer's destructor deletes the file; make then creates
    // it again under the same name with an old time.
    std::string writersOwn;
    {
        // The name the writer really uses is one the sweep knows.
        AtomicFileWriter writer(folder / "0a1b.jpg");
        writersOwn = writer.temporaryPath().filename().string();
        EXPECT_TRUE(isAtomicTemporaryName(writersOwn)) << writersOwn;
    }
    const std::vector<fs::path> stale = {
        make(writersOwn, old),
        make(".0a1b-1765870000000.png.Zz09aB", old),
    };
    // Suffixes of seven and five characters, a dash in the suffix, a missing leading dot and an
    // empty target name all miss the form.
    std::vector<fs::path> kept = {
        make(".0a1b.jpg.Ab3dE9x", old),
        make(".0a1b.jpg.Ab3dE9", recent), // fresh: a write may be running
        make(".0a1b.jpg.Ab3dE", old),
        make(".0a1b.jpg.Ab3d-9", old),
        make("0a1b.jpg.Ab3dE9", old),
        make(".0a1b.jpg", old),
        make("..Ab3dE9", old),
        make("0a1b.jpg", old),
        make("notes.txt", old),
    };
    fs::create_directory(folder / ".d.Ab3dE9");
    kept.push_back(folder / ".d.Ab3dE9");
    fs::create_directory(folder / "sub");
    kept.push_back(make("sub/.0a1b.jpg.Ab3dE9", old)); // only the folder itself is swept
    fs::create_symlink(folder / "0a1b.jpg", folder / ".link.jpg.Ab3dE9");
    kept.push_back(folder / ".link.jpg.Ab3dE9");

    EXPECT_EQ(removeStaleAtomicTemporaries(folder, std::chrono::hours(1)), stale.size());
    for (const auto& path : stale) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    // symlink_status does not follow links, so the link is judged by its own presence and not by
    // its target's.
    for (const auto& path : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_EQ(removeStaleAtomicTemporaries(folder / "missing", std::chrono::hours(1)), 0u);
}

} // namespace
} // namespace vorrata
