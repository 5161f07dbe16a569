#pragma once

#include "ui/kit/MarqueeCycle.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorrata {

/**
 * The loop a marquee runs, from the kit's marquee cycle: whether the text scrolls, how far
 * and how long each pass is, and `restarted` only when the wanted cycle differs from the
 * running one, so a relayout that changes nothing leaves the loop running. In a minimised or
 * hidden window, and while held (the window is covered whole), nothing scrolls (an animation
 * there would wake the program sixty times a second for frames nobody sees); shown again, the
 * loop starts over. Main thread only.
 */
class MarqueeDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputChanged FINAL)
    Q_PROPERTY(double textWidth READ textWidth WRITE setTextWidth NOTIFY inputChanged FINAL)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged FINAL)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY inputChanged FINAL)
    Q_PROPERTY(double startPause READ startPause WRITE setStartPause NOTIFY inputChanged FINAL)
    /** The `QWindow::Visibility` of the window the marquee is in (shown until told). */
    Q_PROPERTY(int windowVisibility READ windowVisibility WRITE setWindowVisibility NOTIFY
                   inputChanged FINAL)
    /** Nothing of the marquee can be seen, though its window is shown. */
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY inputChanged FINAL)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY restarted FINAL)
    Q_PROPERTY(double distance READ distance NOTIFY restarted FINAL)
    Q_PROPERTY(int passMs READ passMs NOTIFY restarted FINAL)
    Q_PROPERTY(int pauseMs READ pauseMs NOTIFY restarted FINAL)
    Q_PROPERTY(int restarts READ restarts NOTIFY restarted FINAL)

public:
    explicit MarqueeDriver(QObject* parent = nullptr);

    [[nodiscard]] double width() const { return mWidth; }
    void setWidth(double width);
    [[nodiscard]] double textWidth() const { return mTextWidth; }
    void setTextWidth(double width);
    [[nodiscard]] QString text() const { return mText; }
    void setText(const QString& text);
    [[nodiscard]] double speed() const { return mSpeed; }
    void setSpeed(double speed);
    [[nodiscard]] double startPause() const { return mStartPause; }
    void setStartPause(double seconds);
    [[nodiscard]] int windowVisibility() const { return mWindowVisibility; }
    void setWindowVisibility(int visibility);
    [[nodiscard]] bool held() const { return mHeld; }
    void setHeld(bool held);

    [[nodiscard]] bool scrolls() const { return mRunning.has_value(); }
    [[nodiscard]] double distance() const { return mRunning ? mRunning->distance() : 0; }
    [[nodiscard]] int passMs() const;
    [[nodiscard]] int pauseMs() const;
    /** How many times the loop was (re)started. */
    [[nodiscard]] int restarts() const { return mRestarts; }

signals:
    void inputChanged();
    /** The loop must start again from its beginning (or stop when nothing scrolls). */
    void restarted();

private:
    void reconsider();

    double mWidth = 0;
    double mTextWidth = 0;
    QString mText;
    double mSpeed = 50;
    double mStartPause = 2;
    int mWindowVisibility = 2; // QWindow::Windowed
    bool mHeld = false;
    std::optional<MarqueeCycle> mRunning;
    int mRestarts = 0;
};

} // namespace vorrata
