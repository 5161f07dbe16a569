#pragma once

#include "base/Liveness.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorrata {

class Player;

/** What a preview holds of the main playback: its state, its volume, pause and resume. */
class MainPlayback {
public:
    virtual ~MainPlayback() = default;
    /** False once the player is gone. */
    [[nodiscard]] virtual bool exists() const = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    /** 0 to 1. */
    [[nodiscard]] virtual float volume() const = 0;
    virtual void pause() = 0;
    virtual void togglePlayPause() = 0;
};

/** The program's player, held weakly. */
class PlayerPlayback final : public MainPlayback {
public:
    explicit PlayerPlayback(Player* player);
    [[nodiscard]] bool exists() const override;
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] float volume() const override;
    void pause() override;
    void togglePlayPause() override;

private:
    QPointer<Player> mPlayer;
};

/** One clip playing on its own, from its start, at the volume it was made with. */
class PreviewPlayback {
public:
    virtual ~PreviewPlayback() = default;
    /** Seconds played; may be NaN before the clip is in. */
    [[nodiscard]] virtual double currentSeconds() const = 0;
    /** The clip's length when known. */
    [[nodiscard]] virtual std::optional<double> durationSeconds() const = 0;
    /** Called once, on the main thread, after the clip's last frame. */
    std::function<void()> onEnded;
    /** Called once, on the main thread, when the clip cannot be played at all. */
    std::function<void()> onFailed;
};

/**
 * The one preview of the wishlist screen: plays one clip at a time, named by a preview id, and
 * holds the main playback paused meanwhile. The hold begins with the first request after an
 * idle spell and ends at the next stop, which gives the main playback back playing only when it
 * was playing as the hold began and is not playing now. A resolver's late answer, for a request
 * since stopped or overtaken, is dropped. A clip that cannot be played ends like a resolver
 * that found none. Main thread only.
 */
class SongPreview final : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Loading, Playing };
    using Resolver = std::function<QCoro::Task<std::optional<QUrl>>()>;
    /** Starts a clip at `volume`. */
    using PlaybackFactory = std::function<std::unique_ptr<PreviewPlayback>(QUrl url, float volume)>;

    explicit SongPreview(PlaybackFactory factory, QObject* parent = nullptr);
    ~SongPreview() override;

    [[nodiscard]] State state(const QString& id) const;
    [[nodiscard]] const std::optional<QString>& playingId() const noexcept { return mPlayingId; }
    [[nodiscard]] const std::optional<QString>& loadingId() const noexcept { return mLoadingId; }
    /** Starts the id's preview, or stops it when it loads or plays already. */
    void toggle(const QString& id, std::shared_ptr<MainPlayback> main, Resolver resolve);
    /** Ends whatever loads or plays and the hold; `resume` gives the main playback back. */
    void stop(bool resume);
    /** How far the clip has played, 0 to 1; a clip of unknown length counts as 30 s. */
    [[nodiscard]] double progress() const;

signals:
    void playingIdChanged();
    void loadingIdChanged();

private:
    void tearDown();
    void setPlayingId(std::optional<QString> id);
    void setLoadingId(std::optional<QString> id);
    QCoro::Task<> resolveAndPlay(QString id, std::shared_ptr<MainPlayback> main, Resolver resolve);
    void endClip(int64_t clip);

    PlaybackFactory mFactory;
    std::optional<QString> mPlayingId;
    std::optional<QString> mLoadingId;
    std::unique_ptr<PreviewPlayback> mPlayback;
    int64_t mClip = 0;
    std::shared_ptr<MainPlayback> mMain;
    bool mResumeMusic = false;
    bool mHoldingMusic = false;
    Liveness mLiveness;
};

} // namespace vorrata
