// A quit while the window's sheets hold what a person typed: the question's rule, and the menu
// commands over the real sheets' models on a real library file, whose stores the test reads
// back to see what Save kept.

#include "LibraryModelTestSupport.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/editing/ArtistImageDialogModel.h"
#include "ui/editing/BulkTrackInfoDialogModel.h"
#include "ui/editing/TrackInfoDialogModel.h"
#include "ui/library/LibraryRefresh.h"
#include "ui/playlists/CoverEditorModel.h"
#include "ui/playlists/PlaylistDetailsModel.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/OpenSheets.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QSignalSpy>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::await;
using test::runUntil;
using State = SheetForm::State;

// Gives sheetsQuestion plain lists of titles and states, with no model or library behind them.
// Unchanged and Saving sheets count neither for the decision nor for the text. A single Refused
// sheet takes Save away for the whole list and changes the wording, even beside a sheet that could
// be saved.
TEST(QuitQuestion, AsksOnlyAboutSheetsHoldingChangesAndOffersSaveOnlyWhereSaveCan) {
    using Choices = std::vector<QuitChoice>;
    // The lists are compared as vectors, so the order of the choices is part of what is tested,
    // not only which ones are there.
    const Choices saveThem{QuitChoice::DontSave, QuitChoice::Cancel, QuitChoice::Save};
    const Choices keepThem{QuitChoice::DontSave, QuitChoice::Cancel};
    struct Case {
        const char* name;
        std::vector<OpenSheet> sheets;
        // Empty: nothing is asked.
        QString text;
        // Left empty where nothing is asked, and then not compared.
        Choices choices;
    };
    // The texts also fix the grammar: one title takes "holds", several take "hold", and the last
    // two are joined by "and" with no comma before it.
    const Case cases[] = {
        {"no sheet", {}, {}, {}},
        {"sheets as they opened, or saving",
         {{"Get Info", State::Unchanged}, {"Playlist Details", State::Saving}},
         {},
         {}},
        {"one changed",
         {{"Get Info", State::Changed}, {"Album Info", State::Unchanged}},
         "Get Info holds changes you have not saved. Save them before you quit?",
         saveThem},
        {"three changed",
         {{"Get Info", State::Changed},
          {"Edit Tracks", State::Changed},
          {"Playlist Details", State::Changed}},
         "Get Info, Edit Tracks and Playlist Details hold changes you have not saved. Save them "
         "before you quit?",
         saveThem},
        {"one that Save refuses beside one it takes",
         {{"Get Info", State::Refused}, {"Playlist Details", State::Changed}},
         "Get Info and Playlist Details hold changes that cannot be saved as they stand. Quit "
         "without saving them?",
         keepThem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QuitQuestion> question = sheetsQuestion(c.sheets);
        // The expected text doubles as the flag: an empty one means no question at all. A mismatch
        // here ends the whole test, so the cases after it do not run.
        ASSERT_EQ(question.has_value(), !c.text.isEmpty());
        if (question) {
            EXPECT_EQ(question->text, c.text);
            EXPECT_EQ(question->choices, c.choices);
            // The choice that loses nothing is the one drawn to be taken.
            EXPECT_EQ(question->prominent,
                      c.choices == saveThem ? QuitChoice::Save : QuitChoice::Cancel);
        }
    }
}

// The sheet's models, as the sheet holds them: the first goes first.
template <class... Models> std::vector<std::unique_ptr<QObject>> owners(Models... models) {
    // Filled by push_back because an initializer list would copy its elements and a unique_ptr can
    // only be moved. The fold pushes from left to right, so the vector keeps the order of the
    // arguments.
    std::vector<std::unique_ptr<QObject>> owned;
    (owned.push_back(std::move(models)), ...);
    return owned;
}

// The window's quit over a library of two songs and a playlist; the program's end is counted
// rather than done.
class QuitWithSheets : public test::LibraryModelTest {
protected:
    // The songs are scanned in before the reload, because song() searches the list the library has
    // loaded. The commands are made last, since they take the edits of roads and need them to
    // exist.
    void SetUp() override {
        test::song(music, "a", "One", "Ann", "Alb", "2001");
        test::song(music, "b", "Two", "Ann", "Alb", "2001");
        test::scanInto(music);
        roads = makeLibrary();
        await(roads->library.reload());
        const std::optional<std::string> created = await(roads->edits.createPlaylist("Road"));
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without a playlist id.
        ASSERT_TRUE(created.has_value());
        playlistId = *created;
        // The coroutine handed over does nothing, and the last callback only adds to ends. The
        // test process therefore lives on after a quit, and one test can go through several of
        // them.
        commands = std::make_unique<MenuCommands>(MenuCommands::Models{
            miniMode, player, settings, window, []() -> QCoro::Task<> { co_return; }, &roads->edits,
            &sheets, [this] { ++ends; }});
    }

    // Matches the title in the list the library holds now, so a song whose new title was saved is
    // looked up by that title, as "One edited" is below. A title that is not there throws, which
    // gtest reports as a failure, because there is no track to return a reference to.
    const Track& song(const std::string& title) const {
        for (const Track& track : roads->library.tracks()) {
            if (track.title == title) {
                return track;
            }
        }
        throw std::runtime_error("no song " + title);
    }
    // Searched again by id on each call, so a check made after a reload sees the playlist as
    // reloaded.
    const Playlist& playlist() const {
        for (const Playlist& list : roads->library.playlists()) {
            if (list.id == playlistId) {
                return list;
            }
        }
        throw std::runtime_error("no playlist");
    }
    // With no question open this gives an empty list, so a comparison fails instead of reading an
    // empty optional.
    [[nodiscard]] std::vector<QuitChoice> choices() const {
        return commands->askedQuestion() ? commands->askedQuestion()->choices
                                         : std::vector<QuitChoice>{};
    }
    // Get Info of the song, read from the library, entered in the window's sheets.
    std::unique_ptr<TrackInfoDialogModel> getInfo(const std::string& title = "One") {
        auto info = std::make_unique<TrackInfoDialogModel>();
        info->setRunner(&roads->runner);
        info->setSheets(&sheets);
        info->setSongId(QString::fromStdString(song(title).id));
        // The spy is made before load(), so an end signalled before the wait begins is counted
        // too.
        QSignalSpy loaded(info.get(), &TrackInfoDialogModel::loadEnded);
        info->load();
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(runUntil([&] { return loaded.count() > 0; }));
        return info;
    }

    // The order of these members matters, as they are destroyed in reverse. The clock stands
    // before the player and the refresh before the settings that are built on them, and the
    // commands come after all the models they are given. The sheets' models are locals of the
    // tests, so they are gone before any of these.
    std::unique_ptr<test::LibraryRoads> roads;
    std::string playlistId;
    SystemLoopClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
    LibraryRefresh refresh{LibraryRefreshSteps{}};
    SettingsModel settings{SettingsBackend{}, refresh};
    MiniMode miniMode;
    WindowContext window{WindowLibrary{}};
    OpenSheets sheets;
    std::unique_ptr<MenuCommands> commands;
    // How often the program would have ended. It is not reset within a test, so the checks compare
    // it with the count so far.
    int ends = 0;
};

// One sheet goes through each answer in turn. The count of ends is 1 after the quit with nothing
// typed, stays 1 through both cancelled rounds, and becomes 2 with Don't Save.
TEST_F(QuitWithSheets, NothingTypedQuitsAtOnceAndTypedTextIsAskedAboutFirst) {
    auto info = getInfo();
    EXPECT_EQ(info->formState(), State::Unchanged);
    commands->quit();
    EXPECT_EQ(ends, 1) << "a sheet as it opened loses nothing";
    EXPECT_FALSE(commands->askedQuestion().has_value());

    // For a name the model does not declare, setProperty would only add a dynamic property. The
    // state check that follows shows that the typing reached the form.
    info->setProperty("title", QStringLiteral("One edited"));
    EXPECT_EQ(info->formState(), State::Changed);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Ctrl+Q, and the window's close, ask; Cancel keeps the program and the typing.
        if (round == 1) {
            commands->quit();
        } else {
            // The window asks whether it may close: the answer is no for now, and the same
            // question is opened as by quit().
            EXPECT_FALSE(commands->mayCloseWindow());
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(commands->quitQuestion(),
                  "Get Info holds changes you have not saved. Save them before you quit?");
        EXPECT_EQ(choices(), (std::vector<QuitChoice>{QuitChoice::DontSave, QuitChoice::Cancel,
                                                      QuitChoice::Save}));
        commands->answerQuitQuestion(QStringLiteral("Cancel"));
        EXPECT_FALSE(commands->askedQuestion().has_value());
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(info->property("title").toString(), "One edited");
    }

    // Don't Save quits without them.
    commands->quit();
    commands->answerQuitQuestion(QStringLiteral("DontSave"));
    EXPECT_EQ(ends, 2);
    // Read back from the library and not from the model, which still holds "One edited" at this
    // point.
    const auto stored = await(roads->runner.editFields(song("One").id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, "One");

    // What Save refuses as it stands is not offered to be saved.
    info->setProperty("year", QStringLiteral("abc"));
    // One bad field decides for the whole form: the edited title is still in it, yet the state is
    // Refused and not Changed.
    EXPECT_EQ(info->formState(), State::Refused);
    commands->quit();
    EXPECT_EQ(choices(), (std::vector<QuitChoice>{QuitChoice::DontSave, QuitChoice::Cancel}));
    commands->answerQuitQuestion(QStringLiteral("Save"));
    EXPECT_TRUE(commands->askedQuestion().has_value()) << "a choice not offered does nothing";
    EXPECT_EQ(ends, 2);
}

// Every sheet that holds a form, changed as a person changes it, is asked about, and Save keeps
// what it holds in the library before the program ends.
TEST_F(QuitWithSheets, SaveKeepsWhatEachSheetHoldsThenQuits) {
    // One kind of sheet. The owners that openAndChange returns must outlive the quit, because the
    // save works on those models; stored runs after the loop has reloaded the library.
    struct Case {
        const char* name;
        // Opens the sheet in the window's sheets and changes it; the sheet's owners.
        std::function<std::vector<std::unique_ptr<QObject>>()> openAndChange;
        std::function<bool()> stored;
    };
    // If the library has no fields for the song, an empty edit is compared instead, so the check
    // fails rather than reading an empty optional.
    const auto fields = [&](const char* title) {
        return await(roads->runner.editFields(song(title).id)).value_or(MetadataEdit{});
    };
    // The cases share one library and run in order, each on what the earlier ones saved. The first
    // renames One, so its check looks for "One edited" and the later cases use Two.
    const Case cases[] = {
        {"Get Info: a title and lyrics typed",
         [&] {
             auto info = getInfo();
             info->setProperty("title", QStringLiteral("One edited"));
             info->setProperty("lyrics", QStringLiteral("typed words"));
             return owners(std::move(info));
         },
         [&] {
             // Finding the song by its new title already proves that the title was saved, as
             // song() throws otherwise; only the lyrics are left to compare.
             const MetadataEdit stored = fields("One edited");
             return stored.lyrics == "typed words";
         }},
        {"Album Info: a genre typed",
         [&] {
             auto album = std::make_unique<AlbumInfoDialogModel>();
             album->setRunner(&roads->runner);
             album->setSheets(&sheets);
             // The album is reached through one of its songs, and the check reads the genre back
             // from that same song.
             album->setAlbumId(QString::fromStdString(song("Two").albumId));
             QSignalSpy loaded(album.get(), &AlbumInfoDialogModel::loadEnded);
             album->load();
             EXPECT_TRUE(runUntil([&] { return loaded.count() > 0; }));
             EXPECT_EQ(album->formState(), State::Unchanged);
             album->setProperty("genre", QStringLiteral("Jazz"));
             return owners(std::move(album));
         },
         [&] { return fields("Two").genre == "Jazz"; }},
        {"Edit Tracks: a composer checked and typed",
         [&] {
             auto bulk = std::make_unique<BulkTrackInfoDialogModel>();
             bulk->setRunner(&roads->runner);
             bulk->setSheets(&sheets);
             bulk->setSongIds({QString::fromStdString(song("Two").id)});
             EXPECT_EQ(bulk->formState(), State::Unchanged);
             bulk->toggle(static_cast<int>(BulkField::Composer));
             bulk->setValue(static_cast<int>(BulkField::Composer), QStringLiteral("Cy"));
             return owners(std::move(bulk));
         },
         [&] { return fields("Two").composer == "Cy"; }},
        {"Artist Image: a picture brought in",
         [&] {
             auto artist = std::make_unique<ArtistImageDialogModel>();
             artist->setRunner(&roads->runner);
             artist->setSheets(&sheets);
             // Both songs are by Ann, so the library has an artist for front() to return.
             artist->setProperty("artistId",
                                 QString::fromStdString(roads->library.artists().front().id));
             EXPECT_EQ(artist->formState(), State::Unchanged);
             // A picture as the intake hands it on: WebP bytes are kept as they come.
             artist->arrived(std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(20, 'x'));
             return owners(std::move(artist));
         },
         [&] {
             await(roads->library.reload());
             // Checks only that the artist now has an image path, not which path or what the
             // picture holds.
             return roads->library.artists().front().imagePath.has_value();
         }},
        {"Playlist Details: a description typed",
         [&] {
             auto details = std::make_unique<PlaylistDetailsModel>();
             details->setEdits(&roads->edits);
             details->setSheets(&sheets);
             details->setPlaylistValue(playlist());
             EXPECT_EQ(details->formState(), State::Unchanged);
             details->setProperty("description", QStringLiteral("for the car"));
             return owners(std::move(details));
         },
         [&] { return playlist().description == std::optional<std::string>("for the car"); }},
        {"the cover editor: a colour picked",
         [&] {
             auto details = std::make_unique<PlaylistDetailsModel>();
             details->setEdits(&roads->edits);
             details->setSheets(&sheets);
             details->setPlaylistValue(playlist());
             auto cover = std::make_unique<CoverEditorModel>();
             // The editor is given no sheets of its own: its change reaches the quit through the
             // details, which are entered there. It gets a plain pointer, so the details must stay
             // alive as long as it uses them.
             cover->setDetails(details.get());
             cover->editColor(QStringLiteral("#12AB34"));
             // Both models are handed out, as the details would otherwise die with this lambda.
             // Moving a unique_ptr does not move its object, so the editor's pointer stays good.
             return owners(std::move(cover), std::move(details));
         },
         [&] { return playlist().coverFontColor == std::optional<std::string>("#12AB34"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = ends;
        std::vector<std::unique_ptr<QObject>> sheet = c.openAndChange();
        commands->quit();
        // Must be an ASSERT: with no question the list of choices is empty, and back() on an empty
        // vector is undefined.
        ASSERT_TRUE(commands->askedQuestion().has_value()) << "nothing was asked";
        EXPECT_EQ(choices().back(), QuitChoice::Save);
        commands->answerQuitQuestion(QStringLiteral("Save"));
        // The save finishes in the event loop, after answerQuitQuestion has returned, so the end
        // has to be waited for.
        EXPECT_TRUE(runUntil([&] { return ends > before; })) << "the program stayed";
        // The wait is content with any higher count; this one also catches a program ended twice.
        EXPECT_EQ(ends, before + 1);
        await(roads->library.reload());
        EXPECT_TRUE(c.stored()) << "Save did not keep it";
        // Destroying the models must take their form out of the sheets, or the next case would be
        // asked about this one as well.
        sheet.clear();
        EXPECT_TRUE(sheets.forms().empty()) << "a sheet gone is no longer asked about";
    }
}

// A quit while a sheet's own Save runs waits for it, then ends the program. A Save that does
// not store what the sheet holds stops the quit: the sheet stays open on the typing and says
// why, and the next Ctrl+Q asks again.
TEST_F(QuitWithSheets, ASaveUnderWayIsWaitedForAndOneThatFailsKeepsTheSheetAndTheProgram) {
    auto info = getInfo();
    info->setProperty("title", QStringLiteral("One edited"));
    QSignalSpy closed(info.get(), &TrackInfoDialogModel::closeRequested);
    info->save();
    // save() returns while the work still runs. The rest of this half means nothing unless the
    // quit meets a save in progress, hence the ASSERT.
    ASSERT_EQ(info->formState(), State::Saving);
    commands->quit();
    EXPECT_FALSE(commands->askedQuestion().has_value()) << "its own Save already runs";
    EXPECT_TRUE(runUntil([&] { return ends == 1; })) << "the quit waits for the save";
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(await(roads->runner.editFields(song("One edited").id)).has_value());
    // Dropped before the next sheet is made: assigning over it would build the new model first,
    // and both would be in the sheets for a moment.
    info.reset();

    info = getInfo("Two");
    info->setProperty("title", QStringLiteral("Two edited"));
    // The library file is no database any more: the edit cannot be stored.
    std::ofstream(LibraryPaths::databaseFile(), std::ios::trunc) << "not a database";
    QSignalSpy stillOpen(info.get(), &TrackInfoDialogModel::closeRequested);
    commands->quit();
    commands->answerQuitQuestion(QStringLiteral("Save"));
    // Waits for the save to end in either way; whether it failed is checked below.
    ASSERT_TRUE(runUntil([&] { return !info->saving(); }));
    // Lets the event loop run on, so that an end or a close request arriving late would still be
    // counted by the checks that follow.
    test::runFor();
    // Still the one end from the first half of the test.
    EXPECT_EQ(ends, 1) << "the program ended without the typing";
    EXPECT_EQ(stillOpen.count(), 0);
    EXPECT_TRUE(info->failureText().startsWith("Could not save the changes. "))
        << info->failureText().toStdString();
    EXPECT_EQ(info->property("title").toString(), "Two edited");
    // Back to Changed, neither stuck in Saving nor Refused; a sheet in Saving would not be asked
    // about by the next quit.
    EXPECT_EQ(info->formState(), State::Changed);
    commands->quit();
    EXPECT_TRUE(commands->askedQuestion().has_value()) << "the typing is asked about again";
}

} // namespace
} // namespace vorrata
