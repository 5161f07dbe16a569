/*
 * Checks the archived playlists model without a database or a window. One test calls the static
 * subtitle function directly with counts, times and a locale. The other hands the model two
 * playlists and a callback that records each batch of edits, then walks through restoring,
 * cancelling and confirming, comparing the recorded batches and the pending id after the steps.
 */
#include "ui/playlists/ArchivedPlaylistsModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vorrata {
namespace {

Playlist archived(std::string id, std::string name, int64_t count,
                  std::optional<int64_t> archivedAt) {
    // Value-initialised, so the fields a test does not set hold their defaults rather than
    // garbage.
    Playlist playlist{};
    playlist.id = std::move(id);
    playlist.name = std::move(name);
    playlist.trackCount = count;
    playlist.archivedAt = archivedAt;
    return playlist;
}

TEST(ArchivedPlaylistsTest, RowLinesCountSongsAndShowTheMediumDate) {
    // 2026-01-05 12:00 UTC.
    const int64_t january5 = 1'767'614'400'000;
    static const struct {
        // Milliseconds since 1970 in UTC: 43'200'000 is 12 x 3600 x 1000, noon on the first day.
        // Without a time the line ends after the count.
        int64_t count;
        std::optional<int64_t> at;
        const char* text;
    } rows[] = {
        {1, std::nullopt, "1 song"},
        {0, std::nullopt, "0 songs"},
        {12, january5, "12 songs \u00B7 archived Jan 5, 2026"},
        {3, 43'200'000,
         "3 songs \u00B7 archived Jan 1, 1970"}, // noon UTC: the same day in every zone
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ArchivedPlaylistsModel::subtitle(row.count, row.at, "en_US"), row.text);
    }
    // Dates far outside any calendar still print something, and nothing fails.
    for (const int64_t wild :
         {std::numeric_limits<int64_t>::min(), int64_t{-1}, std::numeric_limits<int64_t>::max()}) {
        // Only the word before the date is checked, since the text for such extreme times is not
        // fixed here.
        EXPECT_NE(ArchivedPlaylistsModel::subtitle(2, wild, "en_US").find("archived "),
                  std::string::npos);
    }
}

TEST(ArchivedPlaylistsTest, RestoreAtOnceDeleteForeverOnlyAfterTheAlert) {
    std::vector<std::vector<LibraryEdit::Change>> applied;
    ArchivedPlaylistsModel model;
    // The callback only records, so p1 stays in the model's list after its restore and can still
    // be asked about below.
    model.useList({archived("p1", "Road", 3, 1), archived("p2", "", 0, 2)},
                  [&](std::vector<LibraryEdit::Change> changes) { applied.push_back(changes); });
    EXPECT_FALSE(model.isEmpty());
    ASSERT_EQ(model.rows().size(), 2);

    model.restore(QStringLiteral("p1"));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (std::vector<LibraryEdit::Change>{{LibraryEdit::RestorePlaylist{"p1"}}}));

    // The alert names the playlist in curly quotes; an empty name leaves them side by side.
    model.askDeleteForever(QStringLiteral("p2"));
    EXPECT_EQ(model.pendingId(), QStringLiteral("p2"));
    EXPECT_EQ(model.alertMessage().toStdString(),
              "\u201C\u201D will be gone from every device. The songs stay in your library.");
    model.cancelDeleteForever();
    EXPECT_EQ(model.pendingId(), QString());
    // Still the restore alone: neither asking nor cancelling sent an edit.
    EXPECT_EQ(applied.size(), 1u);

    model.askDeleteForever(QStringLiteral("p1"));
    EXPECT_EQ(model.alertMessage().toStdString(),
              "\u201CRoad\u201D will be gone from every device. The songs stay in your library.");
    model.confirmDeleteForever();
    EXPECT_EQ(model.pendingId(), QString());
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[1],
              (std::vector<LibraryEdit::Change>{{LibraryEdit::DeletePlaylistForever{"p1"}}}));
    // A second confirm with no alert open deletes nothing.
    model.confirmDeleteForever();
    EXPECT_EQ(applied.size(), 2u);
}

} // namespace
} // namespace vorrata
