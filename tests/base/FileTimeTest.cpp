/*
 * Checks how a file's modification time becomes whole milliseconds, first on hand-filled stat
 * structures, which can hold times before 1970, then on a real file whose time is set explicitly.
 */
#include "base/FileTime.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace vorrata {
namespace {

TEST(FileTime, ModifiedMillisTruncatesTowardZero) {
    struct Row {
        time_t seconds;
        long nanos;
        int64_t millis;
    } rows[] = {
        {1700000000, 999999999, 1700000000999},
        {1700000000, 1000000, 1700000000001},
        {1700000000, 999999, 1700000000000},
        {0, 0, 0},
        {-1, 500000000, -500}, // -0.5 s
        {-1, 999999999, 0},    // -1 ns truncates to 0, not -1
        {-2, 1, -1999},        // -1.999999999 s
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.seconds << "s " << row.nanos << "ns");
        struct stat info {};
        // The nanoseconds count forward from the second even before 1970, so -2 s and 1 ns is
        // -1.999999999 s, which truncates to -1999 ms.
        info.st_mtim.tv_sec = row.seconds;
        info.st_mtim.tv_nsec = row.nanos;
        EXPECT_EQ(modifiedMillis(info), row.millis);
    }
}

TEST(FileTime, ReadsSizeAndTimeOfARealFile) {
    auto file = test::makeTemporaryFolder() / "song.mp3";
    std::ofstream(file) << "12345";
    // The first entry is the access time and the second the modification time; their different
    // fractions would expose a mix-up.
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    auto stamp = readFileStamp(file);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(*stamp, (FileStamp{5, 1600000000987}));
    EXPECT_EQ(readFileStamp(file.parent_path() / "missing.mp3"), std::nullopt);
}

} // namespace
} // namespace vorrata
