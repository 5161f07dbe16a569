#pragma once

#include "library/Track.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class Player;

/**
 * What the window says when a song of the queue could not be played: its file is gone, or
 * does not play. Holds the last such song until it is dismissed; the player goes on as its queue
 * rules say whatever is shown. Main thread only.
 */
class PlaybackProblem final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isShown READ isShown NOTIFY changed)
    /** "This song's file is missing" or "This song's file cannot be played". */
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    /** The song: its title, " by " and its artist when it has one. */
    Q_PROPERTY(QString songName READ songName NOTIFY changed)
    /** Where the file was looked for. */
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QString songId READ songId NOTIFY changed)
    Q_PROPERTY(QString songTitle READ songTitle NOTIFY changed)
    /** For a missing file whose music folder is away: "“USB” is not connected; …". */
    Q_PROPERTY(QString folderAway READ folderAway NOTIFY changed)

public:
    explicit PlaybackProblem(Player& player, QObject* parent = nullptr);

    [[nodiscard]] bool isShown() const noexcept { return mTrack.has_value(); }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString songName() const;
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] QString songId() const;
    [[nodiscard]] QString songTitle() const;
    [[nodiscard]] QString folderAway() const;

    /** The song the player could not start; `missing` when its file is gone. */
    void report(const Track& track, bool missing);
    Q_INVOKABLE void dismiss();
    /**
     * The notice's main answer: dismisses, then asks `onRefresh` about the first song that
     * failed while it was shown, where the queue stopped playing what it should.
     */
    Q_INVOKABLE void refreshLibrary();

    /** The music folder holding `filePath` when it is away (not there, or empty); else none. */
    std::function<std::optional<std::string>(const std::string& filePath)> awayFolderOf;
    /** Refreshes the library, then plays on from `failed` where the refresh found its file. */
    std::function<void(const Track& failed)> onRefresh;

signals:
    void changed();

private:
    std::optional<Track> mTrack;
    std::optional<Track> mFirstFailed;
    bool mMissing = false;
    std::optional<std::string> mAwayFolder;
};

/** A queue to play on from after a refresh, at the song to start with. */
struct RenewedQueue {
    std::vector<Track> tracks;
    int64_t index = 0;
};

/**
 * The queue with each song as the library now holds it (by id; a song the library no longer
 * holds stays as it was), to play on from song `failedId`: none when the library no longer
 * holds it, or its file is still not where the library says. Reads the disk for that file.
 */
[[nodiscard]] std::optional<RenewedQueue> renewedQueue(const std::vector<Track>& queue,
                                                       const std::vector<Track>& library,
                                                       const std::string& failedId);

} // namespace vorrata
