/*
 * Drives the album, track and bulk edit sheets' models against a small scanned library, with no
 * window. Each test points a dialog at the fixture's runner, gives it an id or ids, usually waits
 * for its load, types through properties or setValue, and then checks the dialog's own state and
 * what the library holds afterwards. A save goes on after save() returns, through a write and a
 * model reload, so the tests wait for signals or state instead of looking straight away. To see
 * the middle of a save or a failed one, they hold the reload with a latch or overwrite the
 * database file with plain text.
 */
#include "../shell/LibraryModelTestSupport.h"

#include "base/Log.h"
#include "database/DesktopLibraryReader.h"
#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/editing/BulkTrackInfoDialogModel.h"
#include "ui/editing/TrackInfoDialogModel.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace vorrata {
namespace {

using test::await;

// Encodes a 5 × 3 yellow picture in memory, so no image file is needed. The buffer writes into the
// byte array, and the std::string takes its full length, zero bytes included, which lets a test
// compare a stored cover byte for byte.
std::string pngBytes() {
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Holds every reload at its start until released, so a save can be caught in the middle. The
// state is shared with the model's gate, so a reload started after the latch is gone is safe.
class ReloadLatch {
public:
    // The callback captures a copy of the shared pointer and not the latch itself. It counts
    // itself in before it waits, and the wait gives the mutex up, so waitUntilHeld and release can
    // take it meanwhile. It blocks whichever thread runs it until release is called.
    void hold(LibraryModel& model) {
        model.beforeSnapshotLoad = [state = mState](int64_t) {
            std::unique_lock lock(state->mutex);
            ++state->waiting;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        };
    }
    // Polls the counter through runUntil instead of waiting on the condition variable. The counter
    // never goes down, so this stays true after a release once one reload has arrived.
    bool waitUntilHeld() {
        return test::runUntil([this] {
            std::lock_guard lock(mState->mutex);
            return mState->waiting > 0;
        });
    }
    // Opens the latch for good: nothing sets the flag back, so a reload that starts later passes
    // its wait at once.
    void release() {
        std::lock_guard lock(mState->mutex);
        mState->released = true;
        mState->changed.notify_all();
    }

private:
    // Both the counter and the flag are read and written under the mutex, since the gate and the
    // test may be on different threads.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool released = false;
    };
    // The latch and each installed callback share ownership of this, so it lives until the last of
    // them is gone.
    std::shared_ptr<State> mState = std::make_shared<State>();
};

// Starts each test with three songs: One and Two by Ann on the album Alb from 2001, and Three by
// Bob on Other from 2002. The shared album shows that an album edit reaches both of its songs, and
// Three shows that songs outside an edit stay as they were.
class EditingDialogs : public test::LibraryModelTest {
protected:
    // The order matters: the songs are scanned into the library before the model is made and
    // reloaded. The count check stops a test here if a song is absent, before a lookup by title
    // could go wrong.
    void SetUp() override {
        test::song(music, "a", "One", "Ann", "Alb", "2001");
        test::song(music, "b", "Two", "Ann", "Alb", "2001");
        test::song(music, "c", "Three", "Bob", "Other", "2002");
        test::scanInto(music);
        modelRoads = makeLibrary();
        model = &modelRoads->library;
        await(model->reload());
        ASSERT_EQ(model->tracks().size(), 3u);
    }

    // The title must be one the model holds now, because the search result is dereferenced without
    // a check. After a rename, look the song up by its new title, once the model has reloaded.
    const Track& track(const std::string& title) {
        const auto& tracks = model->tracks();
        return *std::find_if(tracks.begin(), tracks.end(),
                             [&](const Track& t) { return t.title == title; });
    }
    // Returns a copy, so the result does not depend on the model's list afterwards, and nullopt
    // when no album has that name, so a test can assert on it.
    std::optional<Album> album(const std::string& name) {
        for (const Album& a : model->albums()) {
            if (a.name == name) {
                return a;
            }
        }
        return std::nullopt;
    }
    // The spy is attached before load() so that an end signalled during the call is counted too.
    // True means that the load ended, not that a row was found: a dialog with an unknown id gives
    // true as well.
    template <class Dialog> static bool loadOf(Dialog& dialog) {
        QSignalSpy ended(&dialog, &Dialog::loadEnded);
        dialog.load();
        return test::runUntil([&] { return ended.count() > 0; });
    }
    // Suits saves that are expected to succeed. A refused or failed save does not ask to close, so
    // this would wait until runUntil gives up and then return false.
    template <class Dialog> static bool saveOf(Dialog& dialog) {
        QSignalSpy closed(&dialog, &Dialog::closeRequested);
        dialog.save();
        return test::runUntil([&] { return closed.count() > 0; });
    }

    // Owns the library and the runner that the dialogs are given; the plain pointer below it
    // borrows the library inside and is set in SetUp.
    std::unique_ptr<test::LibraryRoads> modelRoads;
    LibraryModel* model = nullptr;
};

// Covers the two stages of opening: the fields are filled from the model as soon as the id is set,
// and the stored row then overwrites them when the load ends.
TEST_F(EditingDialogs, AlbumInfoOpensOnTheAlbumAndTheStoredRowReplacesTypedText) {
    AlbumInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    // No load has run yet, so what the next checks see comes with the id alone. Save stays off,
    // because a save at this point would not rest on the stored row.
    dialog.setAlbumId(QString::fromStdString(track("One").albumId));
    EXPECT_EQ(dialog.subtitle(), "Alb");
    EXPECT_EQ(dialog.property("name").toString(), "Alb");
    EXPECT_EQ(dialog.property("albumArtist").toString(), "Ann");
    EXPECT_EQ(dialog.property("year").toString(), "2001");
    EXPECT_EQ(dialog.property("genre").toString(), "");
    EXPECT_FALSE(dialog.canSave());
    EXPECT_EQ(dialog.artWell()->searchAlbum(), "Alb");

    // Text typed before the load ends is expected to be lost: "typed early" goes back to "Alb" and
    // "1" back to "2001".
    dialog.setProperty("name", QStringLiteral("typed early"));
    dialog.setProperty("year", QStringLiteral("1"));
    EXPECT_EQ(dialog.artWell()->searchAlbum(), "typed early") << "the lookup follows the field";
    ASSERT_TRUE(loadOf(dialog));
    EXPECT_TRUE(dialog.loaded());
    EXPECT_TRUE(dialog.canSave());
    EXPECT_EQ(dialog.property("name").toString(), "Alb");
    EXPECT_EQ(dialog.property("year").toString(), "2001");

    // An album the library does not hold: the fields stay editable, Save never enables.
    AlbumInfoDialogModel missing;
    missing.setRunner(&modelRoads->runner);
    missing.setAlbumId(QStringLiteral("no such album"));
    // The load ends for a missing album too, so loadOf is true here, and loaded() is what tells
    // the two cases apart.
    ASSERT_TRUE(loadOf(missing));
    EXPECT_FALSE(missing.loaded());
    EXPECT_FALSE(missing.canSave());
    QSignalSpy closed(&missing, &AlbumInfoDialogModel::closeRequested);
    // Calls save() directly although canSave() is false, to show that the model itself turns the
    // call down and does not rely on a disabled button.
    missing.save();
    EXPECT_FALSE(missing.saving());
    EXPECT_EQ(closed.count(), 0);
}

// The fixture's own album shows an empty genre, so two more files with the same genre tag are
// needed to see one come through.
TEST_F(EditingDialogs, AlbumInfoShowsTheGenreTheScannedSongsShare) {
    for (const char* stem : {"g1", "g2"}) {
        test::makeAudioFile(music, stem,
                            test::AudioSpec()
                                .format("flac")
                                .seconds(0.3)
                                .tag("title", stem)
                                .tag("artist", "Cy")
                                .tag("album", "Tagged")
                                .tag("genre", "Bossa"));
    }
    // The scan fills the library, but the model shows the new album only after a reload, so both
    // steps come before the lookup.
    test::scanInto(music);
    await(model->reload());
    const auto tagged = album("Tagged");
    ASSERT_TRUE(tagged.has_value());
    AlbumInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setAlbumId(QString::fromStdString(tagged->id));
    ASSERT_TRUE(loadOf(dialog));
    EXPECT_EQ(dialog.property("genre").toString(), "Bossa");
    EXPECT_EQ(dialog.edit().genre, "Bossa") << "a save keeps the songs' genre";
}

// Follows one save from the typed form to the stored album, its songs and its cover file, and
// checks the dialog's state while the save is under way.
TEST_F(EditingDialogs, AlbumInfoSavesTheFieldsAndTheCoverThenCloses) {
    AlbumInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setAlbumId(QString::fromStdString(track("One").albumId));
    ASSERT_TRUE(loadOf(dialog));
    EXPECT_EQ(dialog.edit().genre, "");
    EXPECT_EQ(dialog.artWell()->pendingForSave(), std::nullopt) << "no picture brought in";

    dialog.setProperty("name", QStringLiteral("Renamed"));
    dialog.setProperty("genre", QStringLiteral("Jazz"));
    // Blanks around the number and a leading plus are accepted: " +1999 " is stored as 1999, as
    // checked below.
    dialog.setProperty("year", QStringLiteral(" +1999 "));
    const std::string png = pngBytes();
    dialog.artWell()->arrived(png);
    QSignalSpy state(&dialog, &AlbumInfoDialogModel::stateChanged);
    QSignalSpy closed(&dialog, &AlbumInfoDialogModel::closeRequested);
    // The state is checked right after the call, before the test waits for anything, so these
    // checks see the save in flight: neither Save nor Cancel is available.
    dialog.save();
    EXPECT_TRUE(dialog.saving());
    EXPECT_FALSE(dialog.canSave());
    EXPECT_FALSE(dialog.canCancel());
    dialog.save(); // a second click does nothing
    ASSERT_TRUE(test::runUntil([&] { return closed.count() > 0; }));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(dialog.saving()) << "never set back: the sheet closes";

    // The album is found again by its new name, and the id used from here on is taken from that
    // result, not from before the save.
    const auto renamed = album("Renamed");
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->year, 1999);
    EXPECT_EQ(renamed->trackCount, 2);
    ASSERT_TRUE(renamed->artPath.has_value());
    std::ifstream art(*renamed->artPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(art), {}), png) << "stored as brought";
    // The genre typed for the album has to reach each of its songs, so it is read back song by
    // song.
    for (const char* title : {"One", "Two"}) {
        EXPECT_EQ(await(modelRoads->runner.editFields(track(title).id))->genre, "Jazz") << title;
    }
    const auto stored = await(modelRoads->runner.albumEditFields(renamed->id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(model->artworkToken(), 1);

    // A year that is not a number clears it; an empty name is sent as empty.
    AlbumInfoDialogModel again;
    again.setRunner(&modelRoads->runner);
    again.setAlbumId(QString::fromStdString(renamed->id));
    ASSERT_TRUE(loadOf(again));
    // A blank inside the digits makes the text no number, unlike the blanks around " +1999 "
    // earlier, so the year becomes nullopt. The artist "Ann" and the genre were not touched and
    // stay as loaded. The form is only inspected here and not saved.
    again.setProperty("year", QStringLiteral("19 99"));
    again.setProperty("name", QString());
    EXPECT_EQ(again.edit(), (AlbumMetadataEdit{"", "Ann", stored->genre, std::nullopt}));
}

// The library file is no database any more: the album's and the bulk sheet's write fails, is
// logged, and each sheet stays open on what was typed, saying why, as Get Info does.
TEST_F(EditingDialogs, AnAlbumOrBulkSaveThatFailsStaysOpenOnTheTypedForm) {
    // Both sheets are loaded and filled in while the database is still good, because each load has
    // to read its row from it.
    AlbumInfoDialogModel album;
    album.setRunner(&modelRoads->runner);
    album.setAlbumId(QString::fromStdString(track("One").albumId));
    ASSERT_TRUE(loadOf(album));
    album.setProperty("name", QStringLiteral("Typed album"));
    BulkTrackInfoDialogModel bulk;
    bulk.setRunner(&modelRoads->runner);
    bulk.setSongIds({QString::fromStdString(track("One").id)});
    bulk.toggle(static_cast<int>(BulkField::Genre));
    bulk.setValue(static_cast<int>(BulkField::Genre), QStringLiteral("Typed genre"));
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before either save starts.
    std::ofstream(LibraryPaths::databaseFile(), std::ios::trunc) << "not a database";
    LogCapture capture;
    QSignalSpy albumClosed(&album, &AlbumInfoDialogModel::closeRequested);
    QSignalSpy bulkClosed(&bulk, &BulkTrackInfoDialogModel::closeRequested);
    album.save();
    bulk.save();
    // Waits for saving() to go back to false and not for a close, since a failed save sends no
    // close request. Both saves were started before this wait, so they may overlap.
    ASSERT_TRUE(test::runUntil([&] { return !album.saving() && !bulk.saving(); }));
    EXPECT_TRUE(capture.contains("[LibraryModel] metadata edit failed: "));
    EXPECT_EQ(albumClosed.count(), 0) << "a failure is not a success";
    EXPECT_EQ(bulkClosed.count(), 0) << "a failure is not a success";
    for (const QString& failure : {album.failureText(), bulk.failureText()}) {
        EXPECT_TRUE(failure.startsWith("Could not save the changes. ")) << failure.toStdString();
        EXPECT_GT(failure.size(), QStringLiteral("Could not save the changes. ").size())
            << "the cause is named";
    }
    EXPECT_EQ(album.property("name").toString(), "Typed album");
    EXPECT_EQ(bulk.values()[static_cast<int>(BulkField::Genre)], "Typed genre");
    EXPECT_TRUE(album.canSave());
    EXPECT_TRUE(bulk.canSave());
}

// Goes through a failed save and then a successful one on the same dialog, to show that the
// failure leaves the typed form usable.
TEST_F(EditingDialogs, ATrackInfoSaveThatFailsStaysOpenOnTheTypedFormAndCanBeRetried) {
    TrackInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setSongId(QString::fromStdString(track("One").id));
    ASSERT_TRUE(loadOf(dialog));
    dialog.setProperty("title", QStringLiteral("Typed title"));
    dialog.setProperty("lyrics", QStringLiteral("typed words"));
    EXPECT_EQ(dialog.failureText(), "");

    // The library file is no database for a while: the edit cannot be stored.
    const auto file = LibraryPaths::databaseFile();
    // The copy has to be made before the file is overwritten, as the second half of the test puts
    // it back.
    const auto kept = file.string() + ".kept";
    std::filesystem::copy_file(file, kept);
    std::ofstream(file, std::ios::trunc) << "not a database";
    QSignalSpy closed(&dialog, &TrackInfoDialogModel::closeRequested);
    LogCapture capture;
    // The failed write ends at once; its reload is held, so the save is caught in flight.
    ReloadLatch latch;
    latch.hold(*model);
    dialog.save();
    EXPECT_TRUE(dialog.saving());
    EXPECT_FALSE(dialog.canCancel());
    // The reload has arrived at the latch and cannot go on, so the next check proves that the
    // dialog counts as saving until its reload is over, even though the write itself failed.
    ASSERT_TRUE(latch.waitUntilHeld());
    EXPECT_TRUE(dialog.saving());
    latch.release();
    ASSERT_TRUE(test::runUntil([&] { return !dialog.saving(); }));
    EXPECT_EQ(closed.count(), 0) << "a failure is not a success";
    EXPECT_TRUE(dialog.failureText().startsWith("Could not save the changes. "))
        << dialog.failureText().toStdString();
    EXPECT_GT(dialog.failureText().size(), QStringLiteral("Could not save the changes. ").size())
        << "the cause is named";
    EXPECT_TRUE(capture.contains("[LibraryModel] metadata edit failed: "));
    EXPECT_TRUE(dialog.canSave());
    EXPECT_TRUE(dialog.canCancel());
    EXPECT_EQ(dialog.property("title").toString(), "Typed title");
    EXPECT_EQ(dialog.property("lyrics").toString(), "typed words");

    // Once the file is back, the same form saves and the sheet closes.
    std::filesystem::copy_file(kept, file, std::filesystem::copy_options::overwrite_existing);
    // The latch was released for good, so the reload of this second save is not held, and the wait
    // below can end without another release.
    dialog.save();
    EXPECT_EQ(dialog.failureText(), "") << "a new attempt clears the old failure";
    ASSERT_TRUE(test::runUntil([&] { return closed.count() > 0; }));
    await(model->reload());
    const auto fields = await(modelRoads->runner.editFields(track("Typed title").id));
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->lyrics, "typed words");
}

// Destroys the dialog while its save is held at the reload, to show that the save does not need
// the dialog in order to finish.
TEST_F(EditingDialogs, ClosingDuringAHeldSaveLetsTheSaveFinish) {
    ReloadLatch latch;
    latch.hold(*model);
    auto dialog = std::make_unique<AlbumInfoDialogModel>();
    dialog->setRunner(&modelRoads->runner);
    dialog->setAlbumId(QString::fromStdString(track("One").albumId));
    ASSERT_TRUE(loadOf(*dialog));
    dialog->setProperty("name", QStringLiteral("Held"));
    dialog->artWell()->arrived(pngBytes());
    // Read before the save starts, so a larger value later means that a reload has come through
    // since.
    const int64_t token = model->reloadToken();
    dialog->save();
    ASSERT_TRUE(latch.waitUntilHeld());
    dialog.reset(); // the sheet goes while the save waits for its reload
    latch.release();
    // The dialog and its signals are gone, so the end of the save has to be watched on the model.
    ASSERT_TRUE(test::runUntil([&] { return model->reloadToken() > token; }));
    EXPECT_TRUE(album("Held").has_value());
}

// Types into the fields and reads the stored song back, including odd numbers, markup in the title
// and the source recorded for typed lyrics.
TEST_F(EditingDialogs, TrackInfoSavesEveryFieldAsTyped) {
    TrackInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setSongId(QString::fromStdString(track("One").id));
    EXPECT_EQ(dialog.subtitle(), "One");
    EXPECT_EQ(dialog.lyricsLine(), " ") << "keeps its height until the state is read";
    EXPECT_EQ(dialog.edit().originalLyrics, std::nullopt) << "not loaded";
    dialog.setProperty("title", QStringLiteral("typed early"));
    ASSERT_TRUE(loadOf(dialog));
    EXPECT_EQ(dialog.property("title").toString(), "One");
    EXPECT_EQ(dialog.property("year").toString(), "2001");
    // An empty string means that the song was loaded and has no lyrics, while nullopt before the
    // load meant that nothing had been read yet.
    EXPECT_EQ(dialog.edit().originalLyrics, std::optional<std::string>(""));
    // The lyrics state is read apart from the fields, so the end of the load does not cover it and
    // it needs its own wait.
    ASSERT_TRUE(test::runUntil([&] { return dialog.lyricsChecked(); }));
    EXPECT_EQ(dialog.lyricsLine(), "Not checked yet");
    EXPECT_FALSE(dialog.canRemoveLyrics());

    // The tags are part of the title and must be stored as plain text: the song is looked up below
    // by this exact string.
    dialog.setProperty("title", QStringLiteral("New <b>title</b>"));
    dialog.setProperty("composer", QStringLiteral("Cee"));
    // Leading zeros are accepted, so "007" is stored as 7. A sign is accepted too, so the disc
    // number "-1" below is stored as -1, whereas "3/12" is refused as a track number.
    dialog.setProperty("year", QStringLiteral("007"));
    dialog.setProperty("trackNumber", QStringLiteral("3/12"));
    dialog.setProperty("discNumber", QStringLiteral("-1"));
    dialog.setProperty("lyrics", QStringLiteral("typed words"));
    EXPECT_EQ(dialog.subtitle(), "One") << "the opening title stays";
    // Text that is no number is refused in place, never saved as "no track number".
    EXPECT_EQ(dialog.trackNumberHint(), "Type a track number, or leave it empty");
    EXPECT_FALSE(dialog.canSave());
    dialog.setProperty("trackNumber", QString());
    EXPECT_EQ(dialog.trackNumberHint(), "");
    ASSERT_TRUE(saveOf(dialog));

    const Track& saved = track("New <b>title</b>");
    EXPECT_EQ(saved.year, 7);
    EXPECT_EQ(saved.trackNumber, std::nullopt);
    EXPECT_EQ(saved.discNumber, -1);
    const auto fields = await(modelRoads->runner.editFields(saved.id));
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->composer, "Cee");
    EXPECT_EQ(fields->lyrics, "typed words");
    const auto lyrics = await(modelRoads->runner.storedLyrics(saved.id));
    ASSERT_TRUE(lyrics.has_value());
    EXPECT_EQ(lyrics->source, LyricsSource::User);
}

// Runs a table of texts through the track sheet's number fields, then checks the album and bulk
// sheets with a few of the same kind.
TEST_F(EditingDialogs, ANumberFieldHoldingNoNumberRefusesTheSaveAndKeepsTheStoredValue) {
    const std::string id = track("One").id;
    TrackInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setSongId(QString::fromStdString(id));
    ASSERT_TRUE(loadOf(dialog));
    QSignalSpy state(&dialog, &TrackInfoDialogModel::stateChanged);
    // The last column tells whether the form may be saved with that text. "20O2" holds a letter O.
    // A trailing space is accepted and blanks alone count as empty, but a trailing newline is
    // refused.
    const struct {
        const char* field;
        const char* text;
        bool takes;
    } rows[] = {
        {"year", "abc", false},        {"year", "20O2", false},      {"year", "2002 ", true},
        {"year", "", true},            {"year", "   ", true},        {"trackNumber", "1/9", false},
        {"trackNumber", "+3", true},   {"discNumber", "two", false}, {"discNumber", "2", true},
        {"year", "1999\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " = '" + row.text + "'");
        // Forgets the signals of the earlier row and of its reset, so the count below belongs to
        // this row's text.
        state.clear();
        dialog.setProperty(row.field, QString::fromUtf8(row.text));
        EXPECT_EQ(dialog.canSave(), row.takes);
        EXPECT_EQ(dialog.refused(), !row.takes);
        // The row before leaves its field empty, so setting "" again changes nothing, and no
        // signal is demanded for it.
        if (*row.text != '\0') {
            EXPECT_GE(state.count(), 1) << "Save's state follows the typing";
        }
        // The hint's property name is built from the field's: "year" gives "yearHint". A hint is
        // present exactly when the text is refused.
        const QString hint = dialog.property((std::string(row.field) + "Hint").c_str()).toString();
        EXPECT_EQ(hint.isEmpty(), row.takes) << hint.toStdString();
        dialog.setProperty(row.field, QString()); // back to a form that saves
    }
    dialog.setProperty("year", QStringLiteral("abc"));
    EXPECT_EQ(dialog.yearHint(), "Type a year, or leave it empty");
    QSignalSpy closed(&dialog, &TrackInfoDialogModel::closeRequested);
    dialog.save();
    EXPECT_FALSE(dialog.saving());
    // A wrong close request could arrive after save() has returned, so the event loop runs for 50
    // ms before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(await(modelRoads->runner.editFields(id))->year, 2001) << "the stored year stays";

    // The album sheet's year and the bulk sheet's checked numbers follow the same rule.
    AlbumInfoDialogModel albumSheet;
    albumSheet.setRunner(&modelRoads->runner);
    albumSheet.setAlbumId(QString::fromStdString(track("One").albumId));
    ASSERT_TRUE(loadOf(albumSheet));
    albumSheet.setProperty("year", QStringLiteral("abc"));
    EXPECT_FALSE(albumSheet.canSave());
    EXPECT_TRUE(albumSheet.refused());
    EXPECT_EQ(albumSheet.yearHint(), "Type a year, or leave it empty");
    albumSheet.setProperty("year", QStringLiteral("2003"));
    EXPECT_TRUE(albumSheet.canSave());
    EXPECT_EQ(albumSheet.yearHint(), "");

    const auto at = [](BulkField field) { return static_cast<int>(field); };
    BulkTrackInfoDialogModel bulk;
    bulk.setRunner(&modelRoads->runner);
    bulk.setSongIds({QString::fromStdString(id)});
    bulk.toggle(at(BulkField::Year));
    bulk.setValue(at(BulkField::Year), QStringLiteral("abc"));
    EXPECT_FALSE(bulk.canSave());
    EXPECT_TRUE(bulk.refused());
    EXPECT_EQ(bulk.hints()[at(BulkField::Year)], "Type a year, or leave it empty");
    bulk.toggle(at(BulkField::Year));
    EXPECT_EQ(bulk.hints()[at(BulkField::Year)], "") << "an unchecked field is not saved";
    bulk.toggle(at(BulkField::Disc));
    bulk.setValue(at(BulkField::Disc), QStringLiteral("x2"));
    EXPECT_FALSE(bulk.canSave());
    EXPECT_EQ(bulk.hints()[at(BulkField::Disc)], "Type a disc number, or leave it empty");
    // A checked number field that is empty can be saved, unlike one that holds "x2": here empty
    // means clearing the value.
    bulk.setValue(at(BulkField::Disc), QString());
    EXPECT_TRUE(bulk.canSave());
}

// Checks that the lyrics line and its two buttons reflect the latest read, through a stale result,
// a save to file and a removal.
TEST_F(EditingDialogs, TrackInfoLyricsButtonsFollowTheNewestRead) {
    const std::string song = track("Two").id;
    // Awaited so that the lyrics are stored before the dialog is opened; otherwise its first read
    // could find none.
    await(modelRoads->runner.chooseLyrics(
        song, LRCLIBRecord{9, "Two", "Ann", "Alb", 0.3, false, "plain words", "[00:00.10]timed"}));
    TrackInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setSongId(QString::fromStdString(song));
    ASSERT_TRUE(loadOf(dialog));
    ASSERT_TRUE(test::runUntil([&] { return dialog.lyricsChecked(); }));
    EXPECT_TRUE(dialog.canRemoveLyrics());
    EXPECT_TRUE(dialog.canSaveLyrics());
    const QString before = dialog.lyricsLine();
    EXPECT_NE(before, "Not checked yet");

    // An older read that ends last is not shown.
    const int64_t older = dialog.lyricsGeneration();
    // The generation is taken before this call starts a newer read. The result applied next
    // carries the older one and says that there are no lyrics, so it would blank the line and turn
    // Remove off if it were accepted.
    dialog.reloadLyricsState();
    dialog.applyLyricsState(older, std::nullopt, false);
    EXPECT_EQ(dialog.lyricsLine(), before);
    EXPECT_TRUE(dialog.canRemoveLyrics());

    // Save to file with the box untouched: the box takes the lyrics now held for the file.
    QSignalSpy lyricsState(&dialog, &TrackInfoDialogModel::lyricsStateChanged);
    dialog.saveLyricsToFile();
    // Save to file goes off once there is nothing left to write, which marks the end of the
    // operation. The text box may follow later, so it is waited for separately below.
    ASSERT_TRUE(test::runUntil([&] { return !dialog.canSaveLyrics(); }));
    const auto fields = await(modelRoads->runner.editFields(song));
    ASSERT_TRUE(fields.has_value());
    ASSERT_TRUE(test::runUntil(
        [&] { return dialog.property("lyrics").toString().toStdString() == fields->lyrics; }));

    // Remove keeps the box; the line then says none and the button stays enabled.
    dialog.setProperty("lyrics", QStringLiteral("edited"));
    dialog.removeLyrics();
    ASSERT_TRUE(test::runUntil([&] { return dialog.lyricsLine() == "Lyrics: None"; }));
    EXPECT_TRUE(dialog.canRemoveLyrics());
    EXPECT_EQ(dialog.property("lyrics").toString(), "edited");
}

// With an unknown song id both the load and the lyrics check still end, so the sheet does not wait
// for ever, but neither kind of save becomes available.
TEST_F(EditingDialogs, TrackInfoWithoutARowNeverSaves) {
    TrackInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    dialog.setSongId(QStringLiteral("vanished"));
    ASSERT_TRUE(loadOf(dialog));
    EXPECT_FALSE(dialog.canSave());
    ASSERT_TRUE(test::runUntil([&] { return dialog.lyricsChecked(); }));
    EXPECT_FALSE(dialog.canSaveLyrics());
}

TEST_F(EditingDialogs, BulkAppliesOnlyCheckedFieldsToTheListedSongs) {
    // The dialog takes fields as plain integers, and the same number indexes its lists of values
    // and hints.
    const auto at = [](BulkField field) { return static_cast<int>(field); };
    BulkTrackInfoDialogModel dialog;
    dialog.setRunner(&modelRoads->runner);
    // The unknown id sits between the two real ones, and Two comes before One, so the check below
    // shows both that it is dropped and that the given order is kept.
    dialog.setSongIds({QString::fromStdString(track("Two").id), QStringLiteral("gone"),
                       QString::fromStdString(track("One").id)});
    EXPECT_EQ(dialog.countText(), "Editing 2 tracks") << "vanished ids are dropped";
    EXPECT_EQ(dialog.songIds(), (QStringList{QString::fromStdString(track("Two").id),
                                             QString::fromStdString(track("One").id)}));
    EXPECT_EQ(dialog.values()[at(BulkField::Artist)], "Ann");
    EXPECT_EQ(dialog.values()[at(BulkField::Year)], "2001");
    EXPECT_FALSE(dialog.canSave());
    EXPECT_FALSE(dialog.saveLit()) << "Save that cannot be pressed is drawn dimmed";

    dialog.setValue(at(BulkField::Genre), QStringLiteral("typed while off"));
    EXPECT_EQ(dialog.values()[at(BulkField::Genre)], "") << "an unchecked box takes no text";
    dialog.toggle(at(BulkField::Genre));
    EXPECT_TRUE(dialog.canSave());
    EXPECT_TRUE(dialog.saveLit());
    // A checked year that is no number dims it again.
    dialog.toggle(at(BulkField::Year));
    dialog.setValue(at(BulkField::Year), QStringLiteral("soon"));
    EXPECT_FALSE(dialog.saveLit());
    // Unchecking Year takes its refused text out of the decision. It is checked again below with
    // an empty text, which clears the year of both songs.
    dialog.toggle(at(BulkField::Year));
    dialog.setValue(at(BulkField::Genre), QStringLiteral("Jazz"));
    dialog.toggle(at(BulkField::Year));
    dialog.setValue(at(BulkField::Year), QString());
    // Checked without typing anything: its box is empty, and that emptiness is what gets applied
    // to both songs.
    dialog.toggle(at(BulkField::AlbumArtist));
    dialog.toggle(at(BulkField::Artist));
    dialog.setValue(at(BulkField::Artist), QStringLiteral("Zed"));
    dialog.toggle(at(BulkField::Artist)); // unchecked again: its text stays, unapplied
    EXPECT_EQ(dialog.values()[at(BulkField::Artist)], "Zed");
    ASSERT_TRUE(saveOf(dialog));

    for (const char* title : {"One", "Two"}) {
        SCOPED_TRACE(title);
        const Track& t = track(title);
        EXPECT_EQ(t.year, std::nullopt);
        EXPECT_EQ(t.artistName, "Ann");
        EXPECT_EQ(t.albumArtist, std::nullopt) << "an empty album artist is stored as none";
        EXPECT_EQ(await(modelRoads->runner.editFields(t.id))->genre, "Jazz");
    }
    // Three was not in the list, so its year and genre must be as they were scanned.
    EXPECT_EQ(track("Three").year, 2002);
    EXPECT_EQ(await(modelRoads->runner.editFields(track("Three").id))->genre, "");

    BulkTrackInfoDialogModel none;
    none.setRunner(&modelRoads->runner);
    none.setSongIds({QStringLiteral("gone")});
    // A field is checked here on purpose, so that the lack of songs is the one reason left for
    // Save to stay off.
    none.toggle(at(BulkField::Genre));
    EXPECT_EQ(none.countText(), "Editing 0 tracks");
    EXPECT_FALSE(none.canSave()) << "nothing to write to";
    EXPECT_FALSE(none.saveLit());
}

} // namespace
} // namespace vorrata
