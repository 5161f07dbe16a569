/*
 * Checks how album art is found in a folder of image files by the name and time each file carries.
 * The tests fill temporary folders through touch, which fixes the times, and compare the file
 * names that come back. ArtResolver and ArtFolderIndex are held to the same answers, so a change
 * to the matching or tie rules of one has to be made in the other. PermissionChecksOn gives the
 * unreadable-folder test its meaning under root.
 */
#include "server/ArtResolver.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorrata {
namespace {

using std::filesystem::path;

// The stream is a temporary, closed at the end of its statement, so its write cannot move the time
// set after it. A failed ASSERT leaves only this helper; the calling test runs on.
void touch(const path& file, int64_t seconds, long nanos = 0) {
    std::ofstream(file) << "x";
    timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

constexpr int64_t k2020 = 1'580'000'000;
constexpr int64_t k2023 = 1'680'000'000;

std::optional<std::string> nameOf(const std::optional<path>& file) {
    if (!file)
        return std::nullopt;
    return file->filename().string();
}

TEST(ArtResolver, FindsTheNewestFileNamedAfterTheIdAlone) {
    path folder = test::makeTemporaryFolder("art");
    touch(folder / "abc.jpg", k2020);
    touch(folder / "abc-new.jpg", k2023);
    // The decoys from here carry the latest time in the folder: if a longer stem, another case, a
    // leading dot or an underscore counted as a match for abc, one of them would beat abc-new.jpg.
    touch(folder / "abcd.jpg", k2023 + 10);
    touch(folder / "ABC.jpg", k2023 + 10);
    touch(folder / ".abc.jpg", k2023 + 10);
    touch(folder / "abc_2.jpg", k2023 + 10);
    touch(folder / "x.tar.gz", k2023);
    touch(folder / "plain", k2020);
    touch(folder / "caf\u00e9.png", k2020); // composed é
    // A link to nothing has no time: it is art, but loses to any dated file.
    std::filesystem::create_symlink(folder / "gone", folder / "lonely.jpg");

    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"abc", "abc-new.jpg"},
        {"abcd", "abcd.jpg"},
        {"ABC", "ABC.jpg"},
        {"x", std::nullopt}, // the stem of x.tar.gz is x.tar
        {"x.tar", "x.tar.gz"},
        {"plain", "plain"},              // no extension: the whole name is the stem
        {"cafe\u0301", "caf\u00e9.png"}, // decomposed id, canonically the same
        {"lonely", "lonely.jpg"},
        {"", std::nullopt},
        {"missing", std::nullopt},
    };
    ArtResolver resolver(folder);
    ArtFolderIndex index(folder);
    for (const auto& [id, expected] : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(nameOf(resolver.albumArt(id)), expected);
        EXPECT_EQ(nameOf(index.albumArt(id)), expected) << "the index answers as the resolver";
    }
}

TEST(ArtResolver, EqualTimesKeepTheListingOrder) {
    path folder = test::makeTemporaryFolder("art");
    for (const char* name : {"a-1.jpg", "a.png", "a-2.webp", "a-10.jpg", "a-.jpg"}) {
        touch(folder / name, k2020, 500);
    }
    // Whatever the file system's order, the first candidate it lists wins a tie.
    std::optional<std::string> first;
    // Every file here is a candidate for "a", even a-.jpg, whose part before the hyphen is "a", so
    // the first entry listed is also the first candidate.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        first = entry.path().filename().string();
        break;
    }
    EXPECT_EQ(nameOf(ArtResolver(folder).albumArt("a")), first);
    EXPECT_EQ(nameOf(ArtFolderIndex(folder).albumArt("a")), first);
    // One nanosecond later wins over the tie.
    touch(folder / "a-2.webp", k2020, 501);
    EXPECT_EQ(nameOf(ArtResolver(folder).albumArt("a")), "a-2.webp");
    EXPECT_EQ(nameOf(ArtFolderIndex(folder).albumArt("a")), "a-2.webp");
}

TEST(ArtResolver, IdsWithArtHoldEveryStemAndEveryPartBeforeAHyphen) {
    path folder = test::makeTemporaryFolder("art");
    for (const char* name :
         {"x-y-z.jpg", "abc-def.png", "solo.webp", "-lead.jpg", ".hidden-a.jpg", "n\u00e9.jpg"}) {
        touch(folder / name, k2020);
    }
    // x-y-z.jpg yields x, x-y and x-y-z; -lead.jpg yields the empty id and -lead.
    auto ids = ArtResolver(folder).albumIdsWithArt();
    for (const char* id :
         {"x", "x-y", "x-y-z", "abc", "abc-def", "solo", "", "-lead", "ne\u0301"}) {
        EXPECT_TRUE(ArtResolver::hasArt(ids, id)) << id;
    }
    // No id comes from a cut that keeps its hyphen, a bare prefix, a name under a leading dot, a
    // middle part or another case.
    for (const char* id : {"x-", "ab", "hidden-a", ".hidden", "y", "Solo"}) {
        EXPECT_FALSE(ArtResolver::hasArt(ids, id)) << id;
    }
}

// While it stands, the calling thread (capabilities are per thread) is held to a folder's mode
// bits as any user is, even as root: CI runs as root, and a folder it cannot read is the case.
class PermissionChecksOn {
public:
    PermissionChecksOn() {
        if (::syscall(SYS_capget, &mHeader, mSaved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {mSaved[0], mSaved[1]};
        constexpr unsigned bypass = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);
        // Only the effective set is reduced. The permitted set keeps both bits, which is what lets
        // the destructor raise them again. Both capability numbers are below 32, so they sit in
        // the first of the two structs.
        reduced[0].effective &= ~bypass;
        mChanged = ::syscall(SYS_capset, &mHeader, reduced) == 0;
    }
    ~PermissionChecksOn() {
        if (mChanged) {
            (void)::syscall(SYS_capset, &mHeader, mSaved);
        }
    }
    PermissionChecksOn(const PermissionChecksOn&) = delete;
    PermissionChecksOn& operator=(const PermissionChecksOn&) = delete;

private:
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mSaved[2]{};
    // Stays false when either system call fails, and the destructor then has nothing to restore.
    bool mChanged = false;
};

TEST(ArtResolver, AMissingOrUnreadableFolderHasNoArt) {
    path folder = test::makeTemporaryFolder("art");
    touch(folder / "abc.jpg", k2020);
    ::chmod(folder.c_str(), 0);
    {
        const PermissionChecksOn checked;
        // access(2) answers for the real user, which for root keeps every capability: try it.
        const int probe = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (probe >= 0) {
            ::close(probe);
        }
        // Stops here if the mode does not bind the thread; the expectations below would otherwise
        // fail for a reason that has nothing to do with the resolver.
        ASSERT_LT(probe, 0) << "the folder's mode lets this thread read it";
        EXPECT_FALSE(ArtResolver(folder).albumArt("abc"));
        EXPECT_TRUE(ArtResolver(folder).albumIdsWithArt().empty());
        EXPECT_FALSE(ArtFolderIndex(folder).albumArt("abc"));
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(ArtResolver(folder).albumArt("abc")) << "readable again, the art is found";
    EXPECT_FALSE(ArtResolver(folder / "none").albumArt("abc"));
    EXPECT_TRUE(ArtResolver(folder / "none").albumIdsWithArt().empty());
}

TEST(ArtResolver, TimesAreMillisecondsTruncatedTowardZero) {
    EXPECT_EQ(millisSince1970({1, 500'000'000}), 1500);
    EXPECT_EQ(millisSince1970({1, 999'999'999}), 1999);
    // -2 s plus 500.0001 ms is -1499.9999 ms; cutting toward zero gives -1499, where rounding down
    // would give -1500.
    EXPECT_EQ(millisSince1970({-2, 500'000'100}), -1499);
    EXPECT_EQ(millisSince1970({-2, 0}), -2000);
    path folder = test::makeTemporaryFolder("art");
    touch(folder / "a.jpg", 1, 500'000'000);
    EXPECT_EQ(ArtResolver::mtimeMillis(folder / "a.jpg"), 1500);
    // A missing file answers 0, which cannot be told from a file dated to the epoch itself.
    EXPECT_EQ(ArtResolver::mtimeMillis(folder / "missing.jpg"), 0);
}

TEST(ArtResolver, FileIfExistsNeedsAPathToSomething) {
    path folder = test::makeTemporaryFolder("art");
    touch(folder / "a.jpg", k2020);
    EXPECT_EQ(ArtResolver::fileIfExists((folder / "a.jpg").string()), folder / "a.jpg");
    EXPECT_EQ(ArtResolver::fileIfExists(folder.string()), folder) << "a folder counts";
    EXPECT_FALSE(ArtResolver::fileIfExists(std::nullopt));
    EXPECT_FALSE(ArtResolver::fileIfExists(std::string()));
    EXPECT_FALSE(ArtResolver::fileIfExists((folder / "b.jpg").string()));
}

} // namespace
} // namespace vorrata
