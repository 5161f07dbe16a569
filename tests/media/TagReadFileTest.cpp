#include "media/TagReadFile.h"

#include "base/FileTime.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

std::string randomBytes(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

class TagReadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = fs::temp_directory_path() /
                  ("tagreadfile-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }

    fs::path mFolder;
};

// Reads in the head, across its end, in a window, behind a window and up to the very end all
// give the file's own bytes, in the order a tag parser might ask for them.
TEST_F(TagReadFileTest, EveryReadGivesTheFileBytesWhereverTheyAreCached) {
    constexpr size_t kHead = TagReadFile::kHeadSize;
    constexpr size_t kWindow = TagReadFile::kWindowSize;
    const std::string bytes = randomBytes(kHead + 5 * kWindow + 123);
    const fs::path path = mFolder / "song.mp3";
    test::writeBytes(path, bytes);
    const TagReadFile file(path);
    ASSERT_EQ(file.size(), bytes.size());
    struct Read {
        uint64_t offset;
        size_t length;
    };
    const Read reads[] = {
        {0, 10},
        {kHead - 4, 4},                    // the head's last bytes
        {kHead - 4, 8},                    // across the head's end
        {bytes.size() - 128, 3},           // a trailing tag's marker
        {bytes.size() - 160, 32},          // behind the window just fetched
        {kHead + 10, 3 * kWindow},         // more than a window at once
        {kHead + 12, 16},                  // inside that read
        {bytes.size() - 1, 1},             // the last byte
        {bytes.size(), 0},                 // nothing at the end
        {100, 200},                        // back in the head
        {kHead + 2 * kWindow, kWindow + 7} // across the window's end
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.length));
        EXPECT_EQ(file.read(read.offset, read.length), bytes.substr(read.offset, read.length));
        EXPECT_EQ(file.view(read.offset, read.length), bytes.substr(read.offset, read.length));
    }
    EXPECT_THROW((void)file.read(bytes.size() - 3, 4), std::out_of_range);
    EXPECT_EQ(file.readUpTo(bytes.size() - 3, 10), bytes.substr(bytes.size() - 3));
    EXPECT_EQ(file.readUpTo(bytes.size() + 5, 10), "");
    EXPECT_FALSE(file.failed());
}

// The stamp is the file's as the library stores it, taken from the opening: a later change
// to the file does not move it.
TEST_F(TagReadFileTest, TheStampIsThatOfTheFileAsOpened) {
    const fs::path path = mFolder / "song.flac";
    test::writeBytes(path, "fLaC and a little more");
    const TagReadFile file(path);
    EXPECT_EQ(std::optional<FileStamp>(file.stamp()), readFileStamp(path));
    EXPECT_EQ(file.read(0, 4), "fLaC");

    test::writeBytes(path, "fLaC and a good deal more than there was");
    EXPECT_EQ(file.stamp().sizeBytes, 22);
}

TEST_F(TagReadFileTest, RefusesWhatIsNoRegularFile) {
    const fs::path fifo = mFolder / "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_THROW(TagReadFile{fifo}, std::system_error);
    EXPECT_THROW(TagReadFile{mFolder}, std::system_error);
    EXPECT_THROW(TagReadFile{mFolder / "missing.mp3"}, std::system_error);
}

} // namespace
} // namespace vorrata
