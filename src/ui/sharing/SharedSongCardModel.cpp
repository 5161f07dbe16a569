/*
 * Runs one shared song's lookup, library match and add as coroutines that may outlive the model,
 * so they are static, hold their own copies of what they need and test a QPointer after each
 * await. Two counters answer two questions: the generation tells whether a result may still change
 * the stage, the task number whether `taskEnded` is due. `load` leads to ready, in-library or
 * failed, `add` goes on from ready, and `retry` picks between the two by the stage.
 */
#include "ui/sharing/SharedSongCardModel.h"

#include "base/Log.h"
#include <qcoro/qcorosignal.h>

#include <utility>

namespace vorrata {

SharedSongCardModel::SharedSongCardModel(AddLinkTarget target, Lookup lookup,
                                         FindInLibrary findInLibrary, AddSong addSong,
                                         QObject* parent)
    : QObject(parent), mTarget(std::move(target)), mLookup(std::move(lookup)),
      mFindInLibrary(std::move(findInLibrary)), mAddSong(std::move(addSong)) {}

SharedSongCardModel::~SharedSongCardModel() {
    // A request still under way ends early. A stop may resume its task right here, while this
    // object still stands: the new generation keeps that task from touching it.
    cancel();
}

std::optional<Track> SharedSongCardModel::libraryMatch() const {
    if (const auto* found = std::get_if<InLibrary>(&mStage)) {
        return found->item;
    }
    return std::nullopt;
}

std::optional<ShareInfoLink> SharedSongCardModel::openLink() const {
    if (const auto* ready = std::get_if<Ready>(&mStage)) {
        return ready->info.preferredLink();
    }
    // `AddFailed` carries no song, so the link comes from `mKnownInfo`, which outlasts the ready
    // stage.
    if (std::holds_alternative<AddFailed>(mStage) && mKnownInfo) {
        return mKnownInfo->preferredLink();
    }
    return std::nullopt;
}

void SharedSongCardModel::setStage(Stage stage) {
    // Stages differ by alternative or by content: a `load` while already loading emits nothing.
    if (stage != mStage) {
        mStage = std::move(stage);
        emit stageChanged();
    }
}

int64_t SharedSongCardModel::nextGeneration(bool stopEarlier) {
    if (stopEarlier) {
        mStop.request_stop();
    }
    // A requested stop cannot be taken back, so the new generation needs a fresh source.
    mStop = std::stop_source();
    return ++mGeneration;
}

int64_t SharedSongCardModel::nextTask() {
    mLastEnded = false;
    return ++mLastTask;
}

void SharedSongCardModel::taskDone(int64_t task) {
    // When task 2 has replaced task 1, the end of task 1 is silent and `busy` holds until task 2
    // ends. `cancel` leaves the number alone, so a cancelled task still emits.
    if (task == mLastTask && !mLastEnded) {
        mLastEnded = true;
        emit taskEnded();
    }
}

void SharedSongCardModel::load() {
    const int64_t generation = nextGeneration(true);
    setStage(Loading{});
    // The coroutine runs at once up to its first suspension and may even end there, so the stage
    // and the task number must be set before it.
    const int64_t task = nextTask();
    runLoad(QPointer<SharedSongCardModel>(this), generation, task, mLookup, mFindInLibrary,
            mStop.get_token());
}

QCoro::Task<> SharedSongCardModel::runLoad(QPointer<SharedSongCardModel> model,
                                           int64_t generation, int64_t task, Lookup lookup,
                                           FindInLibrary findInLibrary, std::stop_token stop) {
    std::optional<ShareInfo> info;
    try {
        auto looking = lookup(stop);
        info = co_await std::move(looking);
    } catch (...) {
        // An operation that breaks its promise not to throw counts as finding nothing.
        logCaught("SharedSongCardModel", "looking up the shared song failed");
        info.reset();
    }
    if (!model) {
        co_return;
    }
    if (model->mGeneration != generation) {
        model->taskDone(task);
        co_return;
    }
    // Set before the check for a failure: a failed lookup also clears the song known from an
    // earlier one.
    model->mKnownInfo = info;
    if (!info) {
        model->setStage(Failed{});
        model->taskDone(task);
        co_return;
    }
    std::optional<Track> item;
    try {
        auto finding = findInLibrary(*info, stop);
        item = co_await std::move(finding);
    } catch (...) {
        // Shown as a song the library does not have; it can still be wished for.
        logCaught("SharedSongCardModel", "finding the shared song in the library failed");
        item.reset();
    }
    if (!model) {
        co_return;
    }
    // The generation may have moved on during the second await too; the stage is then left alone,
    // but the task still ends.
    if (model->mGeneration == generation) {
        if (item) {
            model->setStage(InLibrary{std::move(*info), std::move(*item)});
        } else {
            model->setStage(Ready{std::move(*info)});
        }
    }
    model->taskDone(task);
}

void SharedSongCardModel::add() {
    std::optional<ShareInfo> info;
    if (const auto* ready = std::get_if<Ready>(&mStage)) {
        info = ready->info;
    } else if (std::holds_alternative<AddFailed>(mStage)) {
        info = mKnownInfo;
    }
    // Empty in any other stage, so a second call while adding cannot send the song twice.
    if (!info) {
        return;
    }
    // The task this replaces has already delivered: nothing of it is left to stop.
    const int64_t generation = nextGeneration(false);
    setStage(Adding{});
    const int64_t task = nextTask();
    runAdd(QPointer<SharedSongCardModel>(this), generation, task, mAddSong, std::move(*info));
}

QCoro::Task<> SharedSongCardModel::runAdd(QPointer<SharedSongCardModel> model,
                                          int64_t generation, int64_t task, AddSong addSong,
                                          ShareInfo info) {
    AddOutcome outcome = AddOutcome::Failed;
    try {
        auto adding = addSong(std::move(info));
        outcome = co_await std::move(adding);
    } catch (...) {
        logCaught("SharedSongCardModel", "adding the shared song failed");
        outcome = AddOutcome::Failed;
    }
    if (!model) {
        co_return;
    }
    // `AddSong` takes no stop token: after `cancel` the song may still be added, and only the
    // stage misses the outcome.
    if (model->mGeneration == generation) {
        switch (outcome) {
        case AddOutcome::Added:
            model->setStage(Added{});
            break;
        case AddOutcome::SignedOut:
            model->setStage(SignedOut{});
            break;
        case AddOutcome::Failed:
            model->setStage(AddFailed{});
            break;
        }
    }
    model->taskDone(task);
}

void SharedSongCardModel::retry() {
    if (std::holds_alternative<AddFailed>(mStage)) {
        add();
    } else if (std::holds_alternative<Adding>(mStage) || std::holds_alternative<Added>(mStage) ||
               std::holds_alternative<InLibrary>(mStage)) {
        return;
    } else {
        // Reached from failed, signed-out, ready and loading; a lookup under way is stopped and
        // replaced.
        load();
    }
}

void SharedSongCardModel::cancel() {
    nextGeneration(true);
}

QCoro::Task<> SharedSongCardModel::waitForTask() {
    // Only the newest task emits, so a wait begun during one task lasts through those that replace
    // it.
    if (!mLastEnded) {
        co_await qCoro(this, &SharedSongCardModel::taskEnded);
    }
}

} // namespace vorrata
