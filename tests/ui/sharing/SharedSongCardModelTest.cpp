/*
 * Checks how a SharedSongCardModel looks up a shared song, matches it against the library and adds
 * it, and what cancelling, retrying or reloading does on the way. The model gets its three
 * operations as functions, and HeldOperations backs them with latches: a call appends a latch and
 * waits on it, and opening the latch delivers the result and runs the model on to its next wait. A
 * match is asked for only after a lookup that gave a song, while adding needs its own call.
 * Harness joins one model with its operations, and the table tests build a fresh set for each row.
 */
#include "ui/sharing/SharedSongCardModel.h"

#include "support/Latch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace vorrata {
namespace {

using Model = SharedSongCardModel;
using test::Latch;

// The preferred service is the second link, so code that simply took the first one would be
// caught. Without links there is no preferred link to open either.
ShareInfo songNamed(std::string title, bool withLink = true) {
    ShareInfo info;
    info.title = std::move(title);
    info.artist = "Ann";
    info.album = "Blue";
    if (withLink) {
        info.preferredService = "tidal";
        info.links = {ShareInfoLink{"spotify", "Spotify", "https://s.test/1"},
                      ShareInfoLink{"tidal", "Tidal", "https://t.test/1"}};
    }
    return info;
}

// Value-initialised so that the fields not set here have defined values when two tracks are
// compared.
Track trackNamed(std::string id) {
    Track track{};
    track.id = std::move(id);
    track.title = "Hey";
    track.artistName = "Ann";
    return track;
}

/**
 * The three operations, each call held on its own latch until the test opens it. Every held
 * call is released at the end, so no coroutine is left suspended.
 */
class HeldOperations {
public:
    ~HeldOperations() { releaseAll(); }

    // Deques, because appending at the end leaves existing elements where they are. A suspended
    // coroutine still waits on its latch while later calls add more, and a vector could move it
    // away.
    std::deque<Latch<std::optional<ShareInfo>>> lookups;
    std::deque<Latch<std::optional<Track>>> finds;
    std::deque<Latch<Model::AddOutcome>> adds;
    // Has the same index as lookups. Copies of a stop token share one state, so a test can see
    // later whether that run was asked to stop.
    std::vector<std::stop_token> lookupStops;
    // The songs passed to the add operation, in call order.
    std::vector<ShareInfo> added;

    // The functions capture this, so the object must stay in place and outlive the model it makes.
    std::unique_ptr<Model> makeModel() {
        return std::make_unique<Model>(
            AddLinkTarget{AddLinkTarget::Kind::Share, "AbC1234"},
            [this](std::stop_token stop) {
                // The function is not a coroutine itself: the token is recorded and the latch
                // exists as soon as the model calls it, before anything is awaited.
                lookupStops.push_back(stop);
                return lookups.emplace_back().wait();
            },
            [this](ShareInfo, std::stop_token) { return finds.emplace_back().wait(); },
            [this](ShareInfo info) {
                added.push_back(std::move(info));
                return adds.emplace_back().wait();
            });
    }

    void releaseAll() {
        // Lookups are released without a song, so letting them go does not start another match.
        test::openShut(lookups, std::optional<ShareInfo>());
        test::openShut(finds, std::optional<Track>());
        test::openShut(adds, Model::AddOutcome::Failed);
    }
};

/** One model over held operations. */
struct Harness {
    /** Loads and answers lookup and match at once. */
    void loadTo(std::optional<ShareInfo> info, std::optional<Track> item = std::nullopt) {
        model->load();
        ops.lookups.back().open(std::move(info));
        // A match is pending only if the lookup gave a song. After one answered match, a load that
        // finds nothing leaves size and finishedFinds both at 1, so the latch opened earlier is
        // not opened again.
        if (ops.finds.size() > finishedFinds) {
            ops.finds.back().open(std::move(item));
            finishedFinds = ops.finds.size();
        }
    }

    // Declared before the model because makeModel() is called on it, and destroyed after it
    // because the model's functions point back here.
    HeldOperations ops;
    std::unique_ptr<Model> model = ops.makeModel();
    size_t finishedFinds = 0;
};

class SharedSongCardModelTest : public testing::Test, protected Harness {};

TEST_F(SharedSongCardModelTest, ANewModelIsLoadingAndAsksNothing) {
    // A new model is in Loading even before load() is called, so the stage alone does not tell
    // whether a lookup is running.
    EXPECT_EQ(model->stage(), Model::Stage(Model::Loading{}));
    EXPECT_TRUE(ops.lookups.empty());
    EXPECT_FALSE(model->knownInfo());
    EXPECT_FALSE(model->busy());
}

TEST_F(SharedSongCardModelTest, ALookupEndsByWhatTheServiceAndTheLibraryGave) {
    const ShareInfo linked = songNamed("Hey");
    const ShareInfo plain = songNamed("Hey", false);
    const Track copy = trackNamed("t1");
    // The song stays known whether or not the library has it. A link to open is offered only for a
    // song outside the library that has a preferred link.
    const struct {
        const char* name;
        std::optional<ShareInfo> info;
        std::optional<Track> item;
        Model::Stage stage;
        std::optional<ShareInfoLink> openLink;
    } cases[] = {
        {"nothing found", std::nullopt, std::nullopt, Model::Failed{}, std::nullopt},
        {"not in the library", linked, std::nullopt, Model::Ready{linked},
         ShareInfoLink{"tidal", "Tidal", "https://t.test/1"}},
        {"without a preferred link", plain, std::nullopt, Model::Ready{plain}, std::nullopt},
        {"in the library", linked, copy, Model::InLibrary{linked, copy}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HeldOperations held;
        auto card = held.makeModel();
        card->load();
        held.lookups.back().open(row.info);
        if (row.info) {
            ASSERT_EQ(held.finds.size(), 1u);
            held.finds.back().open(row.item);
        } else {
            // With no song there is nothing to match, so the library is not asked.
            EXPECT_TRUE(held.finds.empty());
        }
        EXPECT_EQ(card->stage(), row.stage);
        EXPECT_EQ(card->knownInfo(), row.info);
        EXPECT_EQ(card->libraryMatch(), row.item);
        EXPECT_EQ(card->openLink(), row.openLink);
        EXPECT_FALSE(card->busy());
    }
}

TEST_F(SharedSongCardModelTest, ASupersededLoadNeverLandsWhicheverReplyComesFirst) {
    // The step at which the first load is held when the second begins. Crossed with the two answer
    // orders this gives four runs, and the second load has to win in each.
    enum class Held { Lookup, Match };
    for (const Held step : {Held::Lookup, Held::Match}) {
        for (const bool firstRunAnswersLast : {false, true}) {
            SCOPED_TRACE(testing::Message() << "held at " << (step == Held::Lookup ? "lookup" : "match")
                                            << (firstRunAnswersLast ? ", first last" : ", first first"));
            HeldOperations held;
            auto card = held.makeModel();
            card->load();
            if (step == Held::Match) {
                // Lets the first run move on to its match, finds[0], before it is superseded.
                held.lookups[0].open(songNamed("Old"));
            }
            card->load();
            // The stop request does not prevent the old latch from delivering its result, so the
            // model has to ignore that result by itself.
            EXPECT_TRUE(held.lookupStops[0].stop_requested());
            EXPECT_FALSE(held.lookupStops[1].stop_requested());
            const auto answerFirst = [&] {
                if (step == Held::Lookup) {
                    held.lookups[0].open(songNamed("Old"));
                    // The old lookup must not ask for a match of its own. One match exists if the
                    // second lookup was answered before, and none otherwise.
                    EXPECT_EQ(held.finds.size(), held.lookups[1].isOpen() ? 1u : 0u);
                } else {
                    held.finds[0].open(trackNamed("old"));
                }
            };
            const auto answerSecond = [&] {
                held.lookups[1].open(songNamed("New"));
                // The newest match belongs to the second load. It is finds[1] when the first run
                // was held at its match, and finds[0] when it was held at its lookup.
                held.finds.back().open(std::nullopt);
            };
            if (firstRunAnswersLast) {
                answerSecond();
                answerFirst();
            } else {
                answerFirst();
                answerSecond();
            }
            EXPECT_EQ(card->stage(), Model::Stage(Model::Ready{songNamed("New")}));
            EXPECT_EQ(card->knownInfo(), songNamed("New"));
        }
    }
}

TEST_F(SharedSongCardModelTest, CancelKeepsTheStageAndDropsLateResults) {
    // While looking up, while matching and while adding.
    model->load();
    // Created once and kept for the whole test. The two cancelled loads stay in Loading and emit
    // nothing, so only the last load and the add are counted.
    QSignalSpy changes(model.get(), &Model::stageChanged);
    model->cancel();
    EXPECT_TRUE(ops.lookupStops[0].stop_requested());
    // A result that arrives after cancel() neither starts a match nor becomes the known song.
    ops.lookups[0].open(songNamed("Hey"));
    EXPECT_TRUE(ops.finds.empty());
    EXPECT_EQ(model->stage(), Model::Stage(Model::Loading{}));
    EXPECT_FALSE(model->knownInfo());

    model->load();
    ops.lookups[1].open(songNamed("Hey"));
    model->cancel();
    ops.finds[0].open(trackNamed("t1"));
    EXPECT_EQ(model->stage(), Model::Stage(Model::Loading{}));

    loadTo(songNamed("Hey"));
    model->add();
    model->cancel();
    // The add is reported as done after the cancel, yet the stage stays Adding, because cancel()
    // drops the outcome without undoing the stage.
    ops.adds[0].open(Model::AddOutcome::Added);
    EXPECT_EQ(model->stage(), Model::Stage(Model::Adding{}));
    EXPECT_EQ(changes.count(), 2); // ready, adding
}

TEST_F(SharedSongCardModelTest, AddActsOnlyOnAReadySongOrAfterAFailedAdd) {
    const ShareInfo song = songNamed("Hey");
    // Each stage is reached by its own script; add then calls the add operation or not.
    const struct {
        const char* name;
        std::function<void(Harness&)> reach;
        bool adds;
    } cases[] = {
        {"loading", [](auto& t) { t.model->load(); }, false},
        {"failed", [](auto& t) { t.loadTo(std::nullopt); }, false},
        {"in library", [&](auto& t) { t.loadTo(song, trackNamed("t1")); }, false},
        {"ready", [&](auto& t) { t.loadTo(song); }, true},
        {"adding",
         [&](auto& t) {
             t.loadTo(song);
             t.model->add();
         },
         false},
        {"added",
         [&](auto& t) {
             t.loadTo(song);
             t.model->add();
             t.ops.adds.back().open(Model::AddOutcome::Added);
         },
         false},
        {"signed out",
         [&](auto& t) {
             t.loadTo(song);
             t.model->add();
             t.ops.adds.back().open(Model::AddOutcome::SignedOut);
         },
         false},
        {"add failed",
         [&](auto& t) {
             t.loadTo(song);
             t.model->add();
             t.ops.adds.back().open(Model::AddOutcome::Failed);
         },
         true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Harness t;
        row.reach(t);
        // Counts the adds already made by the script. For "adding" it is 1 and must stay 1, for
        // "add failed" it goes from 1 to 2.
        const size_t before = t.ops.adds.size();
        // Copied before the call, so that an ignored add() can be shown to leave the stage as it
        // was.
        const Model::Stage stage = t.model->stage();
        t.model->add();
        EXPECT_EQ(t.ops.adds.size(), before + (row.adds ? 1 : 0));
        if (row.adds) {
            EXPECT_EQ(t.model->stage(), Model::Stage(Model::Adding{}));
            EXPECT_EQ(t.ops.added.back(), song);
        } else {
            EXPECT_EQ(t.model->stage(), stage);
        }
    }
}

TEST_F(SharedSongCardModelTest, AddOutcomesAndWhatRetryDoesAfterThem) {
    const ShareInfo song = songNamed("Hey");
    // Retry depends on the outcome: after Added it does nothing (1 lookup, 1 add), after SignedOut
    // it looks the song up again (2, 1), and after Failed it adds again (1, 2). Only a failed add
    // still offers the link.
    const struct {
        Model::AddOutcome outcome;
        Model::Stage stage;
        std::optional<ShareInfoLink> openLink;
        size_t lookupsAfterRetry;
        size_t addsAfterRetry;
    } cases[] = {
        {Model::AddOutcome::Added, Model::Added{}, std::nullopt, 1, 1},
        {Model::AddOutcome::SignedOut, Model::SignedOut{}, std::nullopt, 2, 1},
        {Model::AddOutcome::Failed, Model::AddFailed{}, song.preferredLink(), 1, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stage.index());
        Harness t;
        t.loadTo(song);
        t.model->add();
        t.ops.adds.back().open(row.outcome);
        EXPECT_EQ(t.model->stage(), row.stage);
        EXPECT_EQ(t.model->openLink(), row.openLink);
        t.model->retry();
        EXPECT_EQ(t.ops.lookups.size(), row.lookupsAfterRetry);
        EXPECT_EQ(t.ops.adds.size(), row.addsAfterRetry);
        if (row.addsAfterRetry == 2) {
            // The repeated add needs no new lookup, so the model must have kept the song.
            EXPECT_EQ(t.ops.added.back(), song);
        }
    }
}

TEST_F(SharedSongCardModelTest, RetryAfterSigningOutLooksUpAndCanEndInTheLibrary) {
    loadTo(songNamed("Hey"));
    model->add();
    ops.adds[0].open(Model::AddOutcome::SignedOut);
    model->retry();
    EXPECT_EQ(model->stage(), Model::Stage(Model::Loading{}));
    EXPECT_EQ(model->knownInfo(), songNamed("Hey")); // kept until the new lookup ends
    ops.lookups[1].open(songNamed("Hey"));
    // Index 1, because loadTo() already used the first match.
    ops.finds[1].open(trackNamed("t9"));
    EXPECT_EQ(model->libraryMatch(), trackNamed("t9"));
}

TEST_F(SharedSongCardModelTest, RetryDoesNothingInTheLibraryWhileAddingOrAfterAdding) {
    loadTo(songNamed("Hey"), trackNamed("t1"));
    model->retry();
    EXPECT_EQ(ops.lookups.size(), 1u);

    // This is the second lookup, and the counts below include it. The retries during and after the
    // add must not raise them.
    loadTo(songNamed("Hey"));
    model->add();
    model->retry();
    ops.adds[0].open(Model::AddOutcome::Added);
    model->retry();
    EXPECT_EQ(ops.lookups.size(), 2u);
    EXPECT_EQ(ops.adds.size(), 1u);
    EXPECT_EQ(model->stage(), Model::Stage(Model::Added{}));
}

TEST_F(SharedSongCardModelTest, StoringTheSameStageTellsNobody) {
    QSignalSpy changes(model.get(), &Model::stageChanged);
    // The model was in Loading from the start, so storing Loading again emits no signal.
    model->load();
    model->retry(); // loading again
    EXPECT_EQ(changes.count(), 0);
    // back() reaches the newest lookup, whether or not the retry started another one.
    ops.lookups.back().open(std::nullopt);
    model->retry();
    EXPECT_EQ(changes.count(), 2); // failed, loading
}

TEST_F(SharedSongCardModelTest, AModelGoneBeforeItsLookupEndsCallsNothingMore) {
    model->load();
    model.reset();
    EXPECT_TRUE(ops.lookupStops[0].stop_requested());
    // The latch outlives the model. Opening it now must not run on into the match, which would use
    // a destroyed object.
    ops.lookups[0].open(songNamed("Hey"));
    EXPECT_TRUE(ops.finds.empty());
}

TEST_F(SharedSongCardModelTest, WaitForTaskEndsWithTheLastTask) {
    bool waited = false;
    // Takes the model and the flag as parameters instead of capturing them, since captures of a
    // coroutine lambda live in the lambda object and not in the coroutine. Both are held by
    // reference and must outlive the task.
    const auto wait = [](Model& card, bool& done) -> QCoro::Task<> {
        co_await card.waitForTask();
        done = true;
    };
    // With no task running, the wait finishes at once, before any event loop runs.
    auto idle = wait(*model, waited);
    EXPECT_TRUE(waited);

    waited = false;
    model->load();
    auto running = wait(*model, waited);
    ops.lookups[0].open(songNamed("Hey"));
    // The lookup has ended but the match is still held, so the task goes on. Running events here
    // gives a waiter that resumes too early the chance to show itself.
    QCoreApplication::processEvents();
    EXPECT_FALSE(waited);
    ops.finds[0].open(std::nullopt);
    // The signal's waiter resumes from the event loop.
    QElapsedTimer clock;
    clock.start();
    // Polls for at most 10 seconds, so a waiter that is not resumed fails the check below instead
    // of hanging the test.
    while (!waited && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(waited);
}

} // namespace
} // namespace vorrata
