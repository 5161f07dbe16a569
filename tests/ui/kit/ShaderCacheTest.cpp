#include "ShaderCacheSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

using test::cached;
using test::glowOnce;
using test::overwrite;

// Shaders the disk cut short, or that are no shaders at all, are built afresh on the next start;
// whole ones and files of other kinds stay as they are.
TEST(ShaderCache, ShadersCutShortAreBuiltAgainOnTheNextStart) {
    QDir(ShaderCache::builderFolder()).removeRecursively();
    glowOnce();
    const QMap<QString, QByteArray> built = cached();
    ASSERT_GE(built.size(), 2) << "the glow builds its shaders into "
                               << ShaderCache::builderFolder().toStdString();

    const QStringList names = built.keys();
    const struct {
        QString name;
        QByteArray bytes;
    } damage[] = {
        {names[0], {}},                                         // a full disk: nothing written
        {names[1], built[names[1]].left(built[names[1]].size() / 2)}, // cut short
    };
    for (const auto& broken : damage) {
        overwrite(broken.name, broken.bytes);
    }
    overwrite(QStringLiteral("0000000000000000000000000000000000000000.qsb"),
              "not a shader, though named as one");
    overwrite(QStringLiteral("notes.txt"), "");

    glowOnce();
    const QMap<QString, QByteArray> after = cached();
    for (const QString& name : names) {
        EXPECT_EQ(after.value(name), built[name]) << name.toStdString() << " is whole again";
    }
    EXPECT_FALSE(after.contains(QStringLiteral("0000000000000000000000000000000000000000.qsb")));
    EXPECT_TRUE(after.contains(QStringLiteral("notes.txt")));

    // A cache of whole shaders loses nothing.
    EXPECT_EQ(ShaderCache::dropUnreadable(ShaderCache::builderFolder()), 0);
    EXPECT_EQ(cached(), after);
}

} // namespace
} // namespace vorrata
