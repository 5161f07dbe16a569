#include "media/TagRewrite.h"

#include "base/AtomicFile.h"
#include "base/SecureRandom.h"
#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriter.h"
#include "media/LibraryScanner.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace vorrata {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWriterRole = "VORRATA_TAG_WRITER_FOR";
constexpr const char* kCopyLine = "copy: ";

// Another process part way through a tag write of `target`: it has made its copy beside the
// song and written a MiB of it, and waits there until its input closes or it is killed.
class WriterProcess {
public:
    WriterProcess(const fs::path& target, const std::string& test) {
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string filter = "--gtest_filter=" + test;
        const std::string role = std::string(kWriterRole) + "=" + target.string();
        std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                                nullptr};
        std::vector<char*> env{const_cast<char*>(role.c_str())};
        for (char** e = environ; *e != nullptr; ++e) {
            env.push_back(*e);
        }
        env.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&mPid, self.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        mInput = in[1];
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("spawn");
        }
        // The child names its copy once it is on disk, after the test runner's own lines.
        FILE* said = ::fdopen(out[0], "r");
        char line[4096] = {};
        while (std::fgets(line, sizeof line, said) != nullptr) {
            if (std::strncmp(line, kCopyLine, std::strlen(kCopyLine)) == 0) {
                mCopy = std::string(line + std::strlen(kCopyLine),
                                    std::strcspn(line + std::strlen(kCopyLine), "\n"));
                break;
            }
        }
        std::fclose(said);
    }
    ~WriterProcess() {
        finish();
        ::close(mInput);
    }

    [[nodiscard]] const fs::path& copy() const { return mCopy; }

    void kill() {
        ::kill(mPid, SIGKILL);
        wait();
    }
    /** Lets the write end as a finished one does, and waits for it. */
    void finish() {
        if (mInput >= 0) {
            ::close(mInput);
            mInput = -1;
        }
        wait();
    }

private:
    void wait() {
        if (mPid > 0) {
            int status = 0;
            ::waitpid(mPid, &status, 0);
            mPid = -1;
        }
    }

    pid_t mPid = -1;
    int mInput = -1;
    fs::path mCopy;
};

// The child side of WriterProcess.
void writeUntilStopped(const char* target) {
    AtomicFileWriter writer(target, ".vr-" + randomUuid(UuidCase::Upper) + ".mp3");
    writer.write(std::string(1 << 20, '\x55'));
    std::printf("%s%s\n", kCopyLine, writer.temporaryPath().c_str());
    std::fflush(stdout);
    // Nobody reads on once the copy is named.
    (void)std::freopen("/dev/null", "w", stdout);
    char byte = 0;
    while (::read(0, &byte, 1) > 0) {
    }
}

// Tag writes killed midway left full-size hidden copies that only an hour-old rule of the scan
// removed. The next write to the folder, and the scan the program starts with, remove those of
// writers that are gone, and never the copy of a write under way in another process.
TEST(TagWriteLeftovers, AKilledWritersCopyGoesAndARunningWritersStays) {
    if (const char* target = std::getenv(kWriterRole)) {
        writeUntilStopped(target);
        return;
    }
    const std::string test = "TagWriteLeftovers.AKilledWritersCopyGoesAndARunningWritersStays";
    const fs::path folder = test::makeTemporaryFolder("leftovers") / "Album";
    fs::create_directories(folder);
    const fs::path song = test::makeAudioFile(
        folder, "song",
        test::AudioSpec().format("mp3").tag("title", "Song").tag("artist", "A").tag("album", "B"));

    WriterProcess running(song, test);
    ASSERT_TRUE(fs::is_regular_file(running.copy())) << running.copy();
    {
        WriterProcess killed(song, test);
        ASSERT_TRUE(fs::is_regular_file(killed.copy()));
        killed.kill();
        ASSERT_EQ(fs::file_size(killed.copy()), 1u << 20) << "the kill left its copy";

        AudioTagWriter().write(TagFields{.title = "Renamed", .artist = "A", .album = "B"}, song);
        EXPECT_FALSE(fs::exists(killed.copy())) << "the next write to the folder removes it";
        EXPECT_TRUE(fs::exists(running.copy()));
        EXPECT_EQ(AVAudioMetadataReader().read(song).title, "Renamed");
    }
    {
        WriterProcess killed(song, test);
        killed.kill();
        ASSERT_TRUE(fs::exists(killed.copy()));

        AVAudioMetadataReader reader;
        EXPECT_EQ(LibraryScanner(reader, folder.parent_path() / "art").scan({folder}).usableCount(),
                  1);
        EXPECT_FALSE(fs::exists(killed.copy())) << "the scan at start removes it";
        EXPECT_TRUE(fs::exists(running.copy()));
    }
    running.finish();
    EXPECT_FALSE(fs::exists(running.copy())) << "a write that ends takes its copy along";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"song.mp3"});
}

} // namespace
} // namespace vorrata
