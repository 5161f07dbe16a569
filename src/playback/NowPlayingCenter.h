#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace vorrata {

class Player;

/**
 * Publishes the player to the desktop as a media player on the session bus (the MPRIS 2
 * root and player interfaces under "org.mpris.MediaPlayer2.vorrata") and answers the
 * desktop's transport requests, media keys included, by calling the player. The desktop
 * routes media keys to such players, so no keys are grabbed here.
 *
 * Holds the player weakly: once it is gone, updates publish "Stopped" without a track and
 * requests do nothing. Main thread only.
 */
class NowPlayingCenter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.vorrata";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit NowPlayingCenter(QObject* parent = nullptr);
    ~NowPlayingCenter() override;

    /** Points the centre at `player` (or at nothing) and republishes. */
    void setPlayer(Player* player);
    [[nodiscard]] Player* player() const noexcept;

    /**
     * Registers the object and the bus name on the session bus. Returns false, after a
     * log line ("[NowPlayingCenter] ..."), when there is no session bus or the name is
     * taken; playback is not affected by that.
     */
    bool install();

    /** Republishes everything: status, track metadata and the flags (the `onStateChange` hook). */
    void update();

    /**
     * Refreshes the elapsed time (the `onPositionTick` hook). Listeners read the position
     * when they need it and extrapolate in between, so nothing is signalled unless the
     * play state itself changed.
     */
    void updateElapsed();

    // What is published, read by the bus adaptors.
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] QVariantMap metadata() const;
    [[nodiscard]] qlonglong positionMicroseconds() const;
    [[nodiscard]] double volume() const;
    /** Whether the queue plays in its shuffled order. */
    [[nodiscard]] bool shuffle() const;
    /** The repeat mode in the bus's words: "None", "Track" (repeat one) or "Playlist" (all). */
    [[nodiscard]] QString loopStatus() const;
    [[nodiscard]] bool hasQueue() const;
    [[nodiscard]] bool hasTrack() const;

    // The requests, called by the bus adaptors.
    void requestPlay();
    void requestPause();
    void requestPlayPause();
    void requestNext();
    void requestPrevious();
    void requestSeekBy(qlonglong offsetMicroseconds);
    void requestSetPosition(const QString& trackPath, qlonglong positionMicroseconds);
    void requestVolume(double value);
    /** Shuffles or restores the natural order when `value` differs from the player's. */
    void requestShuffle(bool value);
    /** Sets the repeat mode named as `loopStatus` gives it; any other text changes nothing. */
    void requestLoopStatus(const QString& status);

    /** The object path naming the current track in the metadata ("mpris:trackid"). */
    [[nodiscard]] QString currentTrackPath() const;

signals:
    /** The position jumped (a completed seek), in microseconds. */
    void seeked(qlonglong positionMicroseconds);

private:
    void publishChanges(const QVariantMap& changed);
    void onSeekCountChanged();

    QPointer<Player> mPlayer;
    QList<QMetaObject::Connection> mPlayerConnections;
    bool mInstalled = false;
    QVariantMap mPublished; // the player interface's properties as last announced
};

} // namespace vorrata
