#include "ui/playlists/PlaylistDetailsModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QTest>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace vorrata {
namespace {

TEST(PlaylistDetailsTest, SaveWritesTheEditedFieldsOnceThenCloses) {
    QFutureInterface<void> gate;
    gate.reportStarted();
    std::vector<PlaylistDetails> saved;
    PlaylistDetailsModel sheet;
    sheet.useSave([&](PlaylistDetails details) -> QCoro::Task<> {
        saved.push_back(std::move(details));
        auto written = gate.future();
        co_await written;
    });
    Playlist playlist{};
    playlist.id = "p1";
    playlist.name = "Road";
    playlist.description = "old";
    playlist.tags = {"a"};
    playlist.coverShadow = true;
    sheet.setPlaylistValue(playlist);
    EXPECT_EQ(sheet.property("name").toString(), QStringLiteral("Road"));

    sheet.setProperty("name", QStringLiteral("  Road Trip \n"));
    sheet.setProperty("description", QStringLiteral("\n  for the car \t\n"));
    sheet.setProperty("tags", QStringList{QStringLiteral("a"), QStringLiteral("b")});
    sheet.setProperty("coverShadow", false);
    QSignalSpy closed(&sheet, &PlaylistDetailsModel::closed);

    sheet.save();
    sheet.save();   // a second press while saving does nothing
    sheet.cancel(); // nor does Cancel
    EXPECT_TRUE(sheet.isSaving());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, "p1");
    EXPECT_EQ(saved[0].name, "  Road Trip \n"); // the library model trims and renames
    EXPECT_EQ(saved[0].description, "for the car");
    EXPECT_EQ(saved[0].tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(saved[0].coverShadow);
    EXPECT_EQ(closed.count(), 0);

    gate.reportFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 20000));
}

TEST(PlaylistDetailsTest, BlankDescriptionsAreStoredAsNoneAndCancelWritesNothing) {
    std::vector<PlaylistDetails> saved;
    PlaylistDetailsModel sheet;
    sheet.useSave([&](PlaylistDetails details) -> QCoro::Task<> {
        saved.push_back(std::move(details));
        co_return;
    });
    Playlist favorites{};
    favorites.id = "auto_favorites";
    favorites.name = "Favorites";
    sheet.setPlaylistValue(favorites);
    EXPECT_TRUE(sheet.isSystem());
    QSignalSpy closed(&sheet, &PlaylistDetailsModel::closed);
    sheet.cancel();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(saved.empty());

    sheet.setProperty("description", QStringLiteral(" \n\t "));
    sheet.save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].description, "");
    EXPECT_EQ(saved[0].name, "Favorites");
    EXPECT_EQ(closed.count(), 2);
}

} // namespace
} // namespace vorrata
