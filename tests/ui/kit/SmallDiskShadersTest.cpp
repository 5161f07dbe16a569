// The glow's shaders on a disk that fills up. Runs only under tests/support/small-disk, which
// puts the test's home (and with it the program's cache folder) on a 6 MB file system of its
// own.

#include "ShaderCacheSupport.h"

#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

// The glow first turned on while the disk is full leaves shader files it could not write;
// once there is room, the next start builds them whole and the glow works.
TEST(SmallDiskShaders, ShadersLeftUnwrittenByAFullDiskAreBuiltOnTheNextStart) {
    if (!test::SmallDisk::available()) {
        GTEST_SKIP() << "needs the small disk of tests/support/small-disk";
    }
    QDir(ShaderCache::builderFolder()).removeRecursively();
    // Where they belong when the disk has room, made aside and put away again.
    test::glowOnce();
    const QMap<QString, QByteArray> whole = test::cached();
    ASSERT_GE(whole.size(), 2);
    QDir(ShaderCache::builderFolder()).removeRecursively();

    const auto filler = test::temporaryHome() / "filler";
    ASSERT_TRUE(QDir().mkpath(ShaderCache::builderFolder()));
    ASSERT_TRUE(test::SmallDisk::fill(filler));
    test::glowOnce();
    const QMap<QString, QByteArray> left = test::cached();
    ASSERT_EQ(left.keys(), whole.keys()) << "the module names a file for each shader";
    ASSERT_NE(left, whole) << "the full disk cut some short";

    test::SmallDisk::free(filler);
    test::glowOnce();
    EXPECT_EQ(test::cached(), whole);
}

} // namespace
} // namespace vorrata
