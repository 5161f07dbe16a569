#pragma once

#include "library/Track.h"

#include <QObject>
#include <QString>

#include <optional>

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

public:
    explicit PlaybackProblem(Player& player, QObject* parent = nullptr);

    [[nodiscard]] bool isShown() const noexcept { return mTrack.has_value(); }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString songName() const;
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] QString songId() const;
    [[nodiscard]] QString songTitle() const;

    /** The song the player could not start; `missing` when its file is gone. */
    void report(const Track& track, bool missing);
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    std::optional<Track> mTrack;
    bool mMissing = false;
};

} // namespace vorrata
