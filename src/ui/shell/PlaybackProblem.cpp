/*
 * Turns the player's failed tracks into a notice with its texts, and rebuilds a queue from the
 * library's current tracks. A trackFailed signal leads to report(), which stores the track and
 * emits changed() so that the getters are read again; the notice is shown as long as mTrack is
 * set. refreshLibrary() passes the first failure to onRefresh, while renewedQueue works apart from
 * the notice, on its arguments and the disk.
 */
#include "ui/shell/PlaybackProblem.h"

#include "playback/Player.h"
#include "ui/library/LibraryRefresh.h"

#include <filesystem>
#include <unordered_map>

namespace vorrata {

PlaybackProblem::PlaybackProblem(Player& player, QObject* parent) : QObject(parent) {
    connect(&player, &Player::trackFailed, this,
            [this](const Track& track, bool missing) { report(track, missing); });
}

QString PlaybackProblem::headline() const {
    if (!mTrack) {
        return {};
    }
    return mMissing ? QStringLiteral("This song's file is missing")
                    : QStringLiteral("This song's file cannot be played");
}

QString PlaybackProblem::songName() const {
    if (!mTrack) {
        return {};
    }
    QString name = QString::fromStdString(mTrack->title);
    if (!mTrack->artistName.empty()) {
        name += QStringLiteral(" by ") + QString::fromStdString(mTrack->artistName);
    }
    return name;
}

QString PlaybackProblem::filePath() const {
    return mTrack ? QString::fromStdString(mTrack->filePath) : QString();
}

QString PlaybackProblem::songId() const {
    return mTrack ? QString::fromStdString(mTrack->id) : QString();
}

QString PlaybackProblem::songTitle() const {
    return mTrack ? QString::fromStdString(mTrack->title) : QString();
}

QString PlaybackProblem::folderAway() const {
    if (!mAwayFolder) {
        return {};
    }
    return QStringLiteral("\u201C%1\u201D is not connected; its songs stay in the library until it "
                          "is back.")
        .arg(musicFolderName(*mAwayFolder));
}

void PlaybackProblem::report(const Track& track, bool missing) {
    // If A fails and then B before a dismissal, the texts name B while refreshLibrary() passes on
    // A.
    if (!mTrack) {
        mFirstFailed = track;
    }
    mTrack = track;
    mMissing = missing;
    // The folder is looked up only for a missing file and when the callback is set; otherwise the
    // one from an earlier report is cleared.
    mAwayFolder = missing && awayFolderOf ? awayFolderOf(track.filePath) : std::nullopt;
    emit changed();
}

void PlaybackProblem::refreshLibrary() {
    if (!mTrack) {
        return;
    }
    // Copied before dismiss(), which resets both tracks.
    const Track failed = mFirstFailed.value_or(*mTrack);
    dismiss();
    if (onRefresh) {
        onRefresh(failed);
    }
}

std::optional<RenewedQueue> renewedQueue(const std::vector<Track>& queue,
                                         const std::vector<Track>& library,
                                         const std::string& failedId) {
    // The keys view the ids inside `library`, which must not change while the map is used. Of two
    // tracks with one id, emplace keeps the first.
    std::unordered_map<std::string_view, const Track*> byId;
    byId.reserve(library.size());
    for (const Track& track : library) {
        byId.emplace(track.id, &track);
    }
    const auto failed = byId.find(failedId);
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code error;
    if (failed == byId.end() || !std::filesystem::is_regular_file(failed->second->filePath, error)) {
        return std::nullopt;
    }
    RenewedQueue renewed;
    renewed.tracks.reserve(queue.size());
    std::optional<int64_t> index;
    for (const Track& track : queue) {
        const auto now = byId.find(track.id);
        // The first match sets the index: in a queue A, B, C, B with B failed, it is 1.
        if (!index && track.id == failedId) {
            index = static_cast<int64_t>(renewed.tracks.size());
        }
        renewed.tracks.push_back(now != byId.end() ? *now->second : track);
    }
    if (!index) {
        // Played from a queue that has since let it go: it plays on its own.
        renewed.tracks = {*failed->second};
        index = 0;
    }
    renewed.index = *index;
    return renewed;
}

void PlaybackProblem::dismiss() {
    // Dismissing with no notice shown emits nothing. mMissing may keep its value, since headline()
    // checks mTrack first.
    if (mTrack) {
        mTrack.reset();
        mFirstFailed.reset();
        mAwayFolder.reset();
        emit changed();
    }
}

} // namespace vorrata
