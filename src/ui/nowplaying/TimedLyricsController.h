#pragma once

#include "playback/Player.h"

#include "ui/nowplaying/LyricLinesModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace vorrata {

class LoopClock;
class LyricsPaneController;
class Player;

/**
 * Timed lyrics that follow playback: finds the current line from the player's position
 * every 100 ms while playing (and on every seek, new lines or height), and decides whether
 * the list follows it. Scrolling by hand pauses following for 3 s from the last scroll;
 * a line click or any seek resumes it at once. Main thread only.
 */
class TimedLyricsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* pane READ pane WRITE setPane NOTIFY paneChanged FINAL)
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(QAbstractListModel* lines READ lines CONSTANT FINAL)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewHeightChanged FINAL)
    Q_PROPERTY(double topInset READ topInset NOTIFY viewHeightChanged FINAL)
    Q_PROPERTY(double bottomInset READ bottomInset NOTIFY viewHeightChanged FINAL)
    Q_PROPERTY(bool following READ following NOTIFY followingChanged FINAL)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY activeIndexChanged FINAL)
    Q_PROPERTY(int scrollRow READ scrollRow NOTIFY activeIndexChanged FINAL)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged FINAL)

public:
    static constexpr std::chrono::milliseconds kPollInterval{100};
    static constexpr std::chrono::milliseconds kResumeAfter{3000};

    explicit TimedLyricsController(QObject* parent = nullptr);
    ~TimedLyricsController() override;

    [[nodiscard]] QObject* pane() const;
    void setPane(QObject* pane);
    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    /** The clock of the poll and the resume; must outlive this. Tests pass a manual one. */
    void setClock(LoopClock& clock) noexcept { mClock = &clock; }
    /** Where the position comes from; without it the player's current position. */
    void setPosition(std::function<double()> position) { mPosition = std::move(position); }
    /** Replaces the lines without a pane. */
    void setLines(std::vector<LyricLine> lines);

    [[nodiscard]] LyricLinesModel* lines() noexcept { return &mLines; }
    [[nodiscard]] double viewHeight() const noexcept { return mViewHeight; }
    void setViewHeight(double height);
    [[nodiscard]] double topInset() const noexcept { return mViewHeight * 0.3; }
    [[nodiscard]] double bottomInset() const noexcept { return mViewHeight * 0.7; }
    [[nodiscard]] bool following() const noexcept { return mFollowing; }
    /** The current line, -1 for none. */
    [[nodiscard]] int activeIndex() const noexcept;
    /** The row kept at 30 % of the height: the current line, else the first. */
    [[nodiscard]] int scrollRow() const noexcept;
    /**
     * While held (nothing of the window can be seen), the current line stays as it is and
     * no poll wakes for it; letting go moves it to where the music is at once.
     */
    [[nodiscard]] bool held() const noexcept { return mHeld; }
    void setHeld(bool held);

    /** One follow step: reads the position and moves the current line. */
    Q_INVOKABLE void refresh();
    /** The user scrolls (drag, flick, wheel): following stops and resumes 3 s later. */
    Q_INVOKABLE void pauseFollowing();
    /** A click on line `row`: following resumes and playback moves to the line. */
    Q_INVOKABLE void lineClicked(int row);

signals:
    void paneChanged();
    void playerChanged();
    void viewHeightChanged();
    void followingChanged();
    void activeIndexChanged();
    void heldChanged();

private:
    void setFollowing(bool following);
    void resumeNow();
    void playingChanged();
    void schedulePoll(int64_t generation);
    void takePaneLines();
    [[nodiscard]] double position() const;

    LyricLinesModel mLines;
    QPointer<LyricsPaneController> mPane;
    QPointer<Player> mPlayer;
    LoopClock* mClock;
    std::function<double()> mPosition;
    double mViewHeight = 0;
    bool mFollowing = true;
    bool mHeld = false;
    int64_t mPollGeneration = 0;
    int64_t mResumeGeneration = 0;
};

} // namespace vorrata
