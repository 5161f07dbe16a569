#pragma once

#include "database/StoredLyrics.h"
#include "lyrics_text/LyricsDisplay.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorrata {

class DatabaseOwner;

/**
 * What a lyrics pane shows for one song and the loads that fill it in. Each load reads the
 * stored row on a worker and applies only while no newer load has started; a load that ends
 * after the model is gone is dropped. Storing an equal display emits nothing, so the views
 * below keep their scroll and following state. Main thread only.
 */
class LyricsModel : public QObject {
    Q_OBJECT

public:
    /** Reads a song's stored lyrics; runs on a worker, may throw (counted as no row). */
    using Read = std::function<std::optional<StoredLyrics>(const std::string& songId)>;

    explicit LyricsModel(Read read, QObject* parent = nullptr);

    /** A read through a reader of its own from `owner` for every load. */
    [[nodiscard]] static Read databaseRead(std::shared_ptr<DatabaseOwner> owner);

    /** None until the first load finished. */
    [[nodiscard]] const std::optional<LyricsDisplay>& display() const noexcept { return mDisplay; }
    void setDisplay(std::optional<LyricsDisplay> display);
    [[nodiscard]] int64_t generation() const noexcept { return mGeneration; }

    /** Starts a load of `songId`; the result shows unless a newer load started meanwhile. */
    void load(const std::string& songId, bool lookupOn, bool jobRunning);

    /** A load's result: shown when `generation` is still the newest. */
    void applyLoad(int64_t generation, LyricsDisplay display);

signals:
    void displayChanged();
    /** A load came back, applied or dropped. */
    void loadFinished();

private:
    Read mRead;
    std::optional<LyricsDisplay> mDisplay;
    int64_t mGeneration = 0;
};

} // namespace vorrata
