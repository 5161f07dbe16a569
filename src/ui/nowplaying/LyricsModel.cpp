/*
 * Loads a song's stored lyrics off the calling thread and keeps the display made from them. load
 * raises the generation and starts a coroutine, which reads and converts on the global thread pool
 * and hands the result to applyLoad. The generation decides there whether the result is shown.
 */
#include "ui/nowplaying/LyricsModel.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LyricsReadStore.h"
#include "lyrics/LyricsInfoLine.h"
#include "ui/kit/Background.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <utility>

namespace vorrata {

namespace {

QCoro::Task<> runLyricsLoad(QPointer<LyricsModel> self, LyricsModel::Read read, std::string songId,
                            bool lookupOn, bool jobRunning, int64_t generation) {
    auto loaded = Background::run(
        QThreadPool::globalInstance(),
        [read = std::move(read), songId = std::move(songId), lookupOn, jobRunning] {
            std::optional<StoredLyrics> stored;
            try {
                stored = read(songId);
            } catch (const std::exception&) {
                // A library that cannot be opened or read shows as nothing stored.
                logCaught("LyricsModel", "reading the lyrics of " + songId + " failed");
            }
            return lyricsDisplay(stored, lookupOn, jobRunning);
        });
    LyricsDisplay display = co_await std::move(loaded);
    if (self) {
        self->applyLoad(generation, std::move(display));
    }
}

} // namespace

LyricsModel::LyricsModel(Read read, QObject* parent) : QObject(parent), mRead(std::move(read)) {}

LyricsModel::Read LyricsModel::databaseRead(std::shared_ptr<DatabaseOwner> owner) {
    // The closure shares ownership of the database owner, so a read still running keeps it alive.
    return [owner = std::move(owner)](const std::string& songId) {
        const auto reader = owner->reader();
        return LyricsReadStore(*reader).storedLyrics(songId);
    };
}

void LyricsModel::setDisplay(std::optional<LyricsDisplay> display) {
    if (display == mDisplay) {
        return;
    }
    mDisplay = std::move(display);
    emit displayChanged();
}

void LyricsModel::applyLoad(int64_t generation, LyricsDisplay display) {
    // If load 3 starts while load 2 is reading, the result of 2 is not shown, but loadFinished is
    // still emitted for it. The display is set first, so listeners of that signal see the new
    // state.
    if (generation == mGeneration) {
        setDisplay(std::move(display));
    }
    emit loadFinished();
}

void LyricsModel::load(const std::string& songId, bool lookupOn, bool jobRunning) {
    ++mGeneration;
    runLyricsLoad(QPointer<LyricsModel>(this), mRead, songId, lookupOn, jobRunning, mGeneration);
}

} // namespace vorrata
