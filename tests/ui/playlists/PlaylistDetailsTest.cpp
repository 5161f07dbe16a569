/*
 * Drives the model behind a playlist's edit form directly, with no view. Each test hands a
 * Playlist to setPlaylistValue, edits it through properties or setters, then reads back the
 * properties, the preview, the form state or the emitted signals. Tests that save first install a
 * coroutine with useSave; it records the details it receives in a local vector, and its nullopt
 * result lets the sheet close. Each test builds its own model, so nothing carries over between
 * them.
 */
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

// A save is held open halfway by a future the test controls, so the model can be inspected while
// the write is still pending.
TEST(PlaylistDetailsTest, SaveWritesTheEditedFieldsOnceThenCloses) {
    QFutureInterface<void> gate;
    gate.reportStarted();
    std::vector<PlaylistDetails> saved;
    PlaylistDetailsModel sheet;
    sheet.useSave([&](PlaylistDetails details) -> QCoro::Task<std::optional<std::string>> {
        // Recorded before the coroutine suspends, so the entry is already there when save()
        // returns, even though the write has not finished.
        saved.push_back(std::move(details));
        auto written = gate.future();
        // Suspends until gate.reportFinished() below; until then the model stays in its saving
        // state.
        co_await written;
        co_return std::nullopt;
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
    // A spy counts only what is emitted after it is attached, so it has to exist before save().
    QSignalSpy closed(&sheet, &PlaylistDetailsModel::closed);

    sheet.save();
    sheet.save();   // a second press while saving does nothing
    sheet.cancel(); // nor does Cancel
    EXPECT_TRUE(sheet.isSaving());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, "p1");
    EXPECT_EQ(saved[0].name, "  Road Trip \n"); // the library model trims and renames
    // Unlike the name, the description is trimmed here at both ends, newlines and tabs included.
    EXPECT_EQ(saved[0].description, "for the car");
    EXPECT_EQ(saved[0].tags, (std::vector<std::string>{"a", "b"}));
    // The playlist started with the shadow on, so false can only come from the edit.
    EXPECT_FALSE(saved[0].coverShadow);
    EXPECT_EQ(closed.count(), 0);

    gate.reportFinished();
    // The coroutine resumes through the event loop, which qWaitFor keeps running; it returns as
    // soon as the signal arrives, and 20 seconds is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 20000));
}

TEST(PlaylistDetailsTest, BlankDescriptionsAreStoredAsNoneAndCancelWritesNothing) {
    std::vector<PlaylistDetails> saved;
    PlaylistDetailsModel sheet;
    sheet.useSave([&](PlaylistDetails details) -> QCoro::Task<std::optional<std::string>> {
        saved.push_back(std::move(details));
        // Nothing is awaited, so the whole save, closing included, is over when save() returns and
        // the checks need no event loop.
        co_return std::nullopt;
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

    // The same model still accepts edits and a save after cancel(), which is why the closed count
    // ends at 2.
    sheet.setProperty("description", QStringLiteral(" \n\t "));
    sheet.save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].description, "");
    EXPECT_EQ(saved[0].name, "Favorites");
    EXPECT_EQ(closed.count(), 2);
}

// The cover row previews only the background being made: the playlist's stored cover, its
// pile of album art and its other values never show there; the row's action names what a
// click will do.
TEST(PlaylistDetailsTest, TheCoverRowPreviewsTheBackgroundAlone) {
    PlaylistDetailsModel sheet;
    Playlist playlist{};
    playlist.id = "p1";
    playlist.name = "Road";
    playlist.trackCount = 12;
    // These values are filled in so that their absence from the preview means something; an empty
    // playlist would pass regardless.
    playlist.coverPath = "/covers/p1.jpg";
    playlist.description = "for the car";
    playlist.tags = {"a"};
    playlist.trackArtPaths = {"/art/1.jpg", "/art/2.jpg"};
    playlist.archivedAt = 5;
    sheet.setPlaylistValue(playlist);

    PlaylistValue preview = sheet.preview();
    EXPECT_EQ(preview.value.id, "details-cover-preview");
    EXPECT_EQ(preview.value.name, "Road");
    EXPECT_EQ(preview.value.trackCount, 0);
    EXPECT_FALSE(preview.value.coverPath.has_value());
    EXPECT_FALSE(preview.value.coverBgPath.has_value());
    EXPECT_FALSE(preview.value.description.has_value());
    EXPECT_TRUE(preview.value.tags.empty());
    EXPECT_TRUE(preview.value.trackArtPaths.empty());
    EXPECT_FALSE(preview.value.archivedAt.has_value());
    // The stored coverPath does not count here: without a background of its own the row offers to
    // add one.
    EXPECT_EQ(sheet.coverActionTitle(), QStringLiteral("Add Cover"));

    QSignalSpy changed(&sheet, &PlaylistDetailsModel::fieldsChanged);
    sheet.setProperty("name", QStringLiteral("Road Trip"));
    sheet.setCoverBgPath(std::string("/covers/bg.png"));
    sheet.setCoverFont(std::string("DOTO"));
    // One signal for each of the three edits, whether made by property or by setter.
    EXPECT_EQ(changed.count(), 3);
    preview = sheet.preview();
    EXPECT_EQ(preview.value.name, "Road Trip");
    EXPECT_EQ(preview.value.coverBgPath, std::optional<std::string>("/covers/bg.png"));
    EXPECT_EQ(preview.value.coverFont, std::optional<std::string>("DOTO"));
    EXPECT_FALSE(preview.value.coverPath.has_value());
    EXPECT_EQ(sheet.coverActionTitle(), QStringLiteral("Edit Cover"));

    sheet.setCoverBgPath(std::nullopt);
    EXPECT_EQ(sheet.coverActionTitle(), QStringLiteral("Add Cover"));
}

// The page hands the sheet the playlist again at each reading of the library (a phone's edit,
// a scan): the form it opened on follows while untouched, and what was typed stays as typed;
// another playlist resets it.
TEST(PlaylistDetailsTest, AReadingOfTheLibraryUnderTheSheetKeepsWhatWasTyped) {
    PlaylistDetailsModel sheet;
    Playlist playlist{};
    playlist.id = "p1";
    playlist.name = "Road";
    sheet.setPlaylistValue(playlist);
    playlist.name = "Road (renamed on a phone)";
    // Same id and nothing typed yet, so the new name replaces the old one and still counts as
    // unchanged.
    sheet.setPlaylistValue(playlist);
    EXPECT_EQ(sheet.property("name").toString(), "Road (renamed on a phone)");
    EXPECT_EQ(sheet.formState(), SheetForm::State::Unchanged);

    sheet.setProperty("description", QStringLiteral("for the car"));
    EXPECT_EQ(sheet.formState(), SheetForm::State::Changed);
    // The form is now edited, so this reading with the same id must not overwrite the description.
    playlist.tags = {"from a phone"};
    sheet.setPlaylistValue(playlist);
    EXPECT_EQ(sheet.property("description").toString(), "for the car");
    EXPECT_EQ(sheet.formState(), SheetForm::State::Changed);

    Playlist other{};
    other.id = "p2";
    other.name = "Evening";
    // A different id discards the typed description and starts again from the new playlist's
    // values.
    sheet.setPlaylistValue(other);
    EXPECT_EQ(sheet.property("description").toString(), "");
    EXPECT_EQ(sheet.formState(), SheetForm::State::Unchanged);
}

} // namespace
} // namespace vorrata
