#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vorrata {

/**
 * Turns SIGTERM, SIGINT and SIGHUP into a `received` signal on the main thread, through a
 * pipe the handler writes one byte into (the only thing a signal handler may safely do), so
 * a session logout or a kill runs the same ordered shutdown as the Quit command.
 *
 * One per process; the handlers stay installed for the life of the object and the earlier
 * dispositions come back when it is destroyed.
 */
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    /** False when the pipe or a handler could not be set up (logged); signals then kill. */
    [[nodiscard]] bool isInstalled() const noexcept { return mInstalled; }

signals:
    /** A quit signal arrived; its number. */
    void received(int signalNumber);

private:
    void drain();

    bool mInstalled = false;
    std::unique_ptr<QSocketNotifier> mNotifier;
};

} // namespace vorrata
