#include "ui/albums/GridScreenModel.h"

#include "../shell/LibraryModelTestSupport.h"
#include "database/DesktopLibraryWriter.h"
#include "ui/library/LibraryValues.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>

namespace vorrata {
namespace {

using test::await;
using test::runUntil;

// Albums and artists written straight into the library file, as many as a case needs.
void writeRows(const std::vector<std::pair<std::string, std::string>>& albums,
               const std::vector<std::string>& artists) {
    DesktopLibraryWriter writer;
    writer.write([&](WriteTransaction& tx) {
        auto album = tx.prepare("INSERT INTO albums (id, name, artistName, trackCount, year)"
                                " VALUES (?, ?, ?, 1, 2001)");
        for (size_t i = 0; i < albums.size(); ++i) {
            album.reset();
            album.bindAll("al" + std::to_string(i), albums[i].first, albums[i].second);
            album.run();
        }
        auto artist = tx.prepare(
            "INSERT INTO artists (id, name, albumCount, trackCount) VALUES (?, ?, 1, 1)");
        for (size_t i = 0; i < artists.size(); ++i) {
            artist.reset();
            artist.bindAll("ar" + std::to_string(i), artists[i]);
            artist.run();
        }
    });
}

std::vector<std::string> albumNames(const AlbumsScreenModel& grid) {
    std::vector<std::string> names;
    for (int row = 0; row < grid.rowCount(); ++row) {
        names.push_back(grid.at(row).name);
    }
    return names;
}

std::vector<std::string> artistNames(const ArtistsScreenModel& grid) {
    std::vector<std::string> names;
    for (int row = 0; row < grid.rowCount(); ++row) {
        names.push_back(grid.at(row).name);
    }
    return names;
}

class GridScreen : public test::LibraryModelTest {};

TEST_F(GridScreen, CountsAndTheEmptyStateFollowTheLoadedLibrary) {
    static const struct {
        size_t n;
        const char* albums;
        const char* artists;
    } cases[] = {{0, "0 albums", "0 artists"},
                 {1, "1 album", "1 artist"},
                 {1250, "1250 albums", "1250 artists"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.n);
        test::ScopedHome caseHome;
        std::vector<std::pair<std::string, std::string>> albums;
        std::vector<std::string> artists;
        for (size_t i = 0; i < row.n; ++i) {
            albums.emplace_back("Album " + std::to_string(i), "Someone");
            artists.push_back("Artist " + std::to_string(i));
        }
        writeRows(albums, artists);
        auto model = makeModel();
        AlbumsScreenModel albumGrid;
        ArtistsScreenModel artistGrid;
        albumGrid.setLibrary(model.get());
        artistGrid.setLibrary(model.get());
        // Before the first load nothing invites the user to add music.
        EXPECT_FALSE(albumGrid.showsEmptyState());
        EXPECT_FALSE(artistGrid.showsEmptyState());
        await(model->reload());
        EXPECT_EQ(albumGrid.countText().toStdString(), row.albums);
        EXPECT_EQ(artistGrid.countText().toStdString(), row.artists);
        EXPECT_EQ(albumGrid.showsEmptyState(), row.n == 0);
        EXPECT_EQ(artistGrid.showsEmptyState(), row.n == 0);
    }
}

TEST_F(GridScreen, SearchesAnswerFromTheScopeAndBlankOnesListTheLibrary) {
    writeRows({{"Zeta", "Beatrix"}, {"Alpha", "Arbeck"}, {"Beta", "Zed"}}, {"Arbeck", "Beatrix"});
    auto model = makeModel();
    await(model->reload());
    AlbumsScreenModel albums;
    ArtistsScreenModel artists;
    albums.setLibrary(model.get());
    artists.setLibrary(model.get());
    const auto libraryOrder = [&] {
        std::vector<std::string> names;
        for (const Album& album : model->albums()) {
            names.push_back(album.name);
        }
        return names;
    }();
    // No build has ended yet: a search finds nothing, a blank one shows the library.
    albums.setSearch(QStringLiteral("be"));
    EXPECT_EQ(albums.rowCount(), 0);
    albums.setSearch(QStringLiteral(" \t\u3000"));
    EXPECT_EQ(albumNames(albums), libraryOrder);

    ASSERT_TRUE(runUntil([&] { return albums.scopeReady() && artists.scopeReady(); }));
    albums.setSearch(QStringLiteral("be"));
    // Names first (Beta), then artist names (Zeta by Beatrix, Alpha by Arbeck).
    EXPECT_EQ(albumNames(albums), (std::vector<std::string>{"Beta", "Zeta", "Alpha"}));
    EXPECT_EQ(albums.countText(), QStringLiteral("3 albums"));
    artists.setSearch(QStringLiteral("be"));
    EXPECT_EQ(artistNames(artists), (std::vector<std::string>{"Beatrix", "Arbeck"}));
    artists.setSearch(QStringLiteral("zed")); // an album's artist is not an artist's name here
    EXPECT_EQ(artists.rowCount(), 0);
    EXPECT_FALSE(artists.showsEmptyState());
    const QVariant value = albums.data(albums.index(0), Qt::UserRole);
    EXPECT_EQ(value.value<AlbumValue>().name(), QStringLiteral("Beta"));
}

TEST_F(GridScreen, AReloadAnswersTheTypedTextFromTheNewScopeAndTheLastBuildWins) {
    writeRows({{"Old", "A"}}, {});
    auto model = makeModel();
    await(model->reload());
    AlbumsScreenModel albums;
    // The second build (the reload below) is held until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    albums.beforeBuild = [released](uint64_t generation) {
        if (generation == 2) {
            released.wait();
        }
    };
    albums.setLibrary(model.get());
    ASSERT_TRUE(runUntil([&] { return albums.scopeReady(); }));
    albums.setSearch(QStringLiteral("new"));
    EXPECT_EQ(albums.rowCount(), 0);

    {
        DesktopLibraryWriter writer;
        writer.write([](WriteTransaction& tx) {
            tx.exec("INSERT INTO albums (id, name, artistName, trackCount) VALUES"
                    " ('n1', 'New One', 'B', 1)");
        });
    }
    await(model->reload()); // build 2 starts and waits
    albums.beforeBuild = nullptr;
    await(model->reload()); // build 3 ends first
    ASSERT_TRUE(runUntil([&] { return albums.rowCount() == 1; }));
    EXPECT_EQ(albumNames(albums), std::vector<std::string>{"New One"});
    // Build 2 ends late and is not stored: the search still answers from build 3's scope.
    QSignalSpy stored(&albums, &GridScreenModel::scopeChanged);
    release.set_value();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored.count(), 0);
    EXPECT_EQ(albums.search(), QStringLiteral("new"));
    EXPECT_EQ(albumNames(albums), std::vector<std::string>{"New One"});
}

TEST_F(GridScreen, EveryChangeOfTheSearchAndEveryFindScrollsToTheTop) {
    writeRows({{"One", "A"}}, {});
    auto model = makeModel();
    await(model->reload());
    ArtistsScreenModel artists;
    artists.setLibrary(model.get());
    QSignalSpy toTop(&artists, &GridScreenModel::scrollToTopRequested);
    EXPECT_TRUE(artists.showsCount());

    artists.setSearch(QStringLiteral("a"));
    artists.setSearch(QStringLiteral("a")); // no change
    artists.setSearch(QStringLiteral("ab"));
    EXPECT_EQ(toTop.count(), 2);

    artists.activateSearch();
    EXPECT_TRUE(artists.searchExpanded());
    EXPECT_FALSE(artists.showsCount());
    EXPECT_EQ(artists.findTick(), 1);
    // Find on an open field keeps it open and only goes back to the top.
    artists.activateSearch();
    EXPECT_TRUE(artists.searchExpanded());
    EXPECT_EQ(artists.findTick(), 2);
    EXPECT_EQ(toTop.count(), 4);
    EXPECT_EQ(artists.search(), QStringLiteral("ab"));
}

// The field's Escape asks the model to close: the text goes and the count comes back, and the
// next Find opens the field again, however many times.
TEST_F(GridScreen, ClosingEmptiesTheSearchAndEachLaterFindOpensItAgain) {
    writeRows({{"One", "A"}, {"Two", "B"}}, {});
    auto model = makeModel();
    await(model->reload());
    AlbumsScreenModel albums;
    albums.setLibrary(model.get());
    QSignalSpy opened(&albums, &GridScreenModel::searchExpandedChanged);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        albums.activateSearch();
        EXPECT_TRUE(albums.searchExpanded());
        albums.setSearch(QStringLiteral("one"));
        albums.closeSearch();
        EXPECT_FALSE(albums.searchExpanded());
        EXPECT_TRUE(albums.showsCount());
        EXPECT_EQ(albums.search(), QString());
        EXPECT_EQ(opened.count(), 2 * round);
    }
}

TEST_F(GridScreen, AScreenGoneBeforeItsBuildEndsIsLeftAlone) {
    writeRows({{"One", "A"}}, {"A"});
    auto model = makeModel();
    await(model->reload());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto builds = std::make_shared<std::atomic<int>>(0);
    {
        AlbumsScreenModel albums;
        albums.beforeBuild = [released, builds](uint64_t) {
            ++*builds;
            released.wait();
        };
        albums.setLibrary(model.get());
        ASSERT_TRUE(runUntil([&] { return builds->load() == 1; }))
            << "the screen goes while its build runs";
    }
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The build's late end reached no screen (the address sanitizer would report it), and the
    // library is left for the next screen as it was.
    EXPECT_EQ(builds->load(), 1);
    AlbumsScreenModel next;
    next.setLibrary(model.get());
    ASSERT_TRUE(runUntil([&] { return next.rowCount() == 1; }));
    EXPECT_EQ(albumNames(next), std::vector<std::string>{"One"});
}

} // namespace
} // namespace vorrata
