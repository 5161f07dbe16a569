#pragma once

#include "audio/OfflineOutput.h"
#include "database/DesktopLibraryWriter.h"
#include "library/RandomSource.h"
#include "lyrics_text/LRCLIBRecord.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"
#include "ui/library/LibraryModel.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantList>

#include <memory>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * A real player on the offline output for view tests: `load` makes a short file with ffmpeg
 * and opens it paused, so seeks land. Registered as PlayerStage in "Vorrata.Test".
 */
class PlayerStage : public QObject {
    Q_OBJECT
    Q_PROPERTY(vorrata::Player* player READ player CONSTANT)

public:
    explicit PlayerStage(QObject* parent = nullptr)
        : QObject(parent),
          mPlayer(std::make_unique<Player>(std::make_unique<OfflineOutput>(), mClock)) {}

    [[nodiscard]] Player* player() const { return mPlayer.get(); }

    /** Queues `count` tracks of `seconds` each (titles from `titles` where given), opens the
     * first and pauses it; true once it is loaded. */
    Q_INVOKABLE bool load(int count, double seconds, const QVariantList& titles = {}) {
        const auto folder = makeTemporaryFolder("stage");
        const auto file = makeAudioFile(folder, "song", AudioSpec().seconds(seconds));
        std::vector<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track track{};
            track.id = "s" + std::to_string(i);
            track.title = i < titles.size() ? titles[i].toString().toStdString()
                                            : "Song " + std::to_string(i);
            track.artistName = "Artist";
            track.albumName = "Album";
            track.albumId = "album";
            track.artistId = "artist";
            track.durationMs = static_cast<int64_t>(seconds * 1000);
            track.filePath = file.string();
            tracks.push_back(track);
        }
        mPlayer->play(tracks, 0, false, std::nullopt);
        QElapsedTimer waited;
        waited.start();
        while (mPlayer->isOpening() && waited.elapsed() < 20000) {
            QCoreApplication::processEvents();
        }
        mPlayer->pause();
        return mPlayer->currentTrack().has_value() && !mPlayer->isOpening();
    }

    /**
     * A library whose song `songId` has `lrc` as its chosen lyrics, in a file of its own; the
     * stage keeps its model.
     */
    Q_INVOKABLE vorrata::LibraryModel* libraryWithLyrics(const QString& songId,
                                                         const QString& lrc) {
        const auto path = makeTemporaryFolder("stage-library") / "library.db";
        DesktopLibraryWriter writer(path.string());
        LRCLIBRecord record;
        record.id = 1;
        record.trackName = "Song";
        record.artistName = "Artist";
        record.syncedLyrics = lrc.toStdString();
        writer.chooseLyrics(songId.toStdString(), record, 1700000000);
        mLibraries.push_back(std::make_unique<LibraryModel>(std::make_shared<DatabaseOwner>(path)));
        // A parentless object handed to QML is the JavaScript collector's to delete otherwise.
        QQmlEngine::setObjectOwnership(mLibraries.back().get(), QQmlEngine::CppOwnership);
        return mLibraries.back().get();
    }

private:
    SystemLoopClock mClock;
    std::unique_ptr<Player> mPlayer;
    std::vector<std::unique_ptr<LibraryModel>> mLibraries;
};

} // namespace vorrata::test
