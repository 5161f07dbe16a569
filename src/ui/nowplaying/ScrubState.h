#pragma once

#include "playback/Player.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorrata {

class Player;

/**
 * The position scrubber: the fraction it shows (a drag's, else the player's progress), the
 * elapsed and total texts, and the one seek a gesture ends with. A drag never touches the
 * player; its end seeks once. Main thread only.
 */
class ScrubState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(double shownFraction READ shownFraction NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString totalText READ totalText NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool isScrubbing READ isScrubbing NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged FINAL)

public:
    explicit ScrubState(QObject* parent = nullptr);

    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);

    /** The player's position over its duration; 0 for no or a non-positive duration. */
    [[nodiscard]] double progress() const;
    [[nodiscard]] double shownFraction() const;
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] bool isScrubbing() const noexcept { return mScrubbing.has_value(); }
    /**
     * While held (nothing of the window can be seen), the player's moves are not passed on:
     * each would draw a frame nobody sees. Letting go passes on the latest at once.
     */
    [[nodiscard]] bool held() const noexcept { return mHeld; }
    void setHeld(bool held);

    /** The slider's every change during a gesture. */
    Q_INVOKABLE void change(double fraction);
    /** The gesture's end: one seek to the dragged fraction, then back to the player. */
    Q_INVOKABLE void commit();

signals:
    void playerChanged();
    void shownChanged();
    void heldChanged();

private:
    [[nodiscard]] double duration() const;
    void playerMoved();

    QPointer<Player> mPlayer;
    std::optional<double> mScrubbing;
    bool mHeld = false;
    bool mMovedWhileHeld = false;
};

} // namespace vorrata
