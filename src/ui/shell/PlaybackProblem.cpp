#include "ui/shell/PlaybackProblem.h"

#include "playback/Player.h"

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

void PlaybackProblem::report(const Track& track, bool missing) {
    mTrack = track;
    mMissing = missing;
    emit changed();
}

void PlaybackProblem::dismiss() {
    if (mTrack) {
        mTrack.reset();
        emit changed();
    }
}

} // namespace vorrata
