/*
 * Turns the reports of tag write attempts into the state and texts of a notice. attemptEnded
 * merges each report into the list of waiting failures, and the text getters compute their answers
 * from that list on every call, so nothing derived is cached. tryAgain raises a retrying flag that
 * the next report not handed over lowers. Every change of state ends in the one changed signal,
 * which makes bound views read all properties again.
 */
#include "ui/library/TagWriteNotice.h"

#include "ui/kit/TriedAgainNote.h"

#include <QVariantMap>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vorrata {

TagWriteNotice::TagWriteNotice(QObject* parent) : QObject(parent) {}

QString TagWriteNotice::title() const {
    return mFailures.size() == 1 ? QStringLiteral("File Not Changed")
                                 : QStringLiteral("Files Not Changed");
}

QString TagWriteNotice::message() const {
    if (mFailures.empty()) {
        return {};
    }
    if (mFailures.size() == 1) {
        return QStringLiteral("This file kept its old tags. The changes are kept in the library "
                              "and go into the file once it can be changed.");
    }
    return QStringLiteral("%1 files kept their old tags. The changes are kept in the library "
                          "and go into the files once they can be changed.")
        .arg(mFailures.size());
}

QVariantList TagWriteNotice::files() const {
    QVariantList rows;
    // With 7 failures this gives 5 rows, and moreText accounts for the other 2.
    for (size_t i = 0; i < mFailures.size() && i < static_cast<size_t>(kListed); ++i) {
        const std::filesystem::path path(mFailures[i].filePath);
        rows.push_back(QVariantMap{
            {QStringLiteral("name"), QString::fromStdString(path.filename().string())},
            {QStringLiteral("folder"), QString::fromStdString(path.parent_path().string())},
            {QStringLiteral("reason"), reasonText(mFailures[i])},
        });
    }
    return rows;
}

QString TagWriteNotice::moreText() const {
    if (mFailures.size() <= static_cast<size_t>(kListed)) {
        return {};
    }
    // The early return above keeps this unsigned subtraction from wrapping.
    const size_t more = mFailures.size() - static_cast<size_t>(kListed);
    return more == 1 ? QStringLiteral("and 1 more file")
                     : QStringLiteral("and %1 more files").arg(more);
}

QString TagWriteNotice::reasonText(const TagWriteFailure& failure) {
    switch (failure.problem) {
    case TagWriteProblem::ReadOnly:
        return QStringLiteral("The file is read-only.");
    case TagWriteProblem::Missing:
        return QStringLiteral("The file is missing.");
    case TagWriteProblem::DiskFull:
        return QStringLiteral("The disk is full.");
    case TagWriteProblem::Other:
        break;
    }
    return QStringLiteral("The file could not be changed: %1.")
        .arg(QString::fromStdString(failure.detail));
}

QString TagWriteNotice::retryNote() const {
    return triedAgainNote(mFailedTries);
}

void TagWriteNotice::attemptEnded(const TagWriteReport& report) {
    // Returning here also leaves mRetrying set, so the retry stays open until the running attempt
    // reports.
    if (report.handedOver) {
        return;
    }
    // A Try Again that finds the files as they were still changes what the notice says.
    if (report.asked) {
        // Needs mRetrying from before the reset below. Two failed retries count 0, 1, 2; a save
        // that then fails sets 0.
        mFailedTries = mRetrying && !report.failures.empty() ? mFailedTries + 1 : 0;
    }
    mRetrying = false;
    const auto leftForLater = [&report](const std::string& songId) {
        return std::find(report.leftForLater.begin(), report.leftForLater.end(), songId) !=
               report.leftForLater.end();
    };
    // A file is told once for as long as it keeps failing; once written it is told afresh.
    bool fresh = report.asked;
    // Built anew, so a song that neither failed nor was left for later drops out, and its next
    // failure counts as fresh.
    std::set<std::string> told;
    for (const TagWriteFailure& failure : report.failures) {
        fresh = fresh || !mTold.contains(failure.songId);
        told.insert(failure.songId);
    }
    for (const std::string& songId : mTold) {
        if (leftForLater(songId)) {
            told.insert(songId);
        }
    }
    mTold = std::move(told);
    // Files not tried stay on the notice as they were: they still wait.
    std::vector<TagWriteFailure> waiting = report.failures;
    // If A and B are listed and the report fails A and leaves B for later, the new list is A, B.
    for (const TagWriteFailure& listed : mFailures) {
        if (leftForLater(listed.songId)) {
            waiting.push_back(listed);
        }
    }
    mFailures = std::move(waiting);
    if (mFailures.empty()) {
        mFailedTries = 0;
    }
    // Otherwise mShown keeps its value: a dismissed notice stays away while only known files fail.
    if (fresh || mFailures.empty()) {
        mShown = !mFailures.empty();
    }
    emit changed();
}

void TagWriteNotice::tryAgain() {
    if (mRetrying || !onTryAgain) {
        return;
    }
    // Set before the callback, since an attempt ending inside it would clear the flag first and
    // leave it stuck on.
    mRetrying = true;
    emit changed();
    onTryAgain();
}

void TagWriteNotice::dismiss() {
    if (!mShown) {
        return;
    }
    // Only visibility changes; the failures and the told songs are kept for the next report.
    mShown = false;
    emit changed();
}

} // namespace vorrata
