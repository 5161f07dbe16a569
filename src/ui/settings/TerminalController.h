#pragma once

#include "playback/LoopClock.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class AppUpdater;

/** One line of the update console; drawn as its text and then `dots` full stops. */
struct ConsoleLine {
    QUuid id = QUuid::createUuid();
    QString text;
    std::optional<int> dots;

    [[nodiscard]] QString shown() const { return text + QString(dots.value_or(0), u'.'); }
};

/** The console's transcript for the view: roles "text" (as drawn) and "lineId". */
class ConsoleLineModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const std::vector<ConsoleLine>& lines() const noexcept { return mLines; }
    int append(ConsoleLine line);
    /** Replaces line `row`; one change notice. */
    void replace(int row, ConsoleLine line);
    void clear();

private:
    std::vector<ConsoleLine> mLines;
};

/**
 * The update console's narrator: starts a user check on the updater, then plays the script
 * of dotted lines, typed lines, the polled wait on the updater's phase, the yes/no question
 * and the followed installation. An updater that cannot run in this copy at all gets no
 * script: the console types what stands in the way at once. Every wait is a sleep on the loop
 * clock. Main thread only.
 */
class TerminalController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* lines READ lineModel CONSTANT)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(bool awaitingAnswer READ awaitingAnswer NOTIFY awaitingAnswerChanged)
    Q_PROPERTY(bool showShell READ showShell NOTIFY showShellChanged)
    Q_PROPERTY(QString typed READ typed NOTIFY typedChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit TerminalController(LoopClock& clock, QObject* parent = nullptr);
    ~TerminalController() override;

    [[nodiscard]] QAbstractListModel* lineModel() noexcept { return &mLines; }
    [[nodiscard]] const std::vector<ConsoleLine>& lines() const noexcept { return mLines.lines(); }
    /** The transcript as drawn, one entry per line. */
    [[nodiscard]] std::vector<std::string> transcript() const;
    [[nodiscard]] bool isRunning() const noexcept { return mIsRunning; }
    [[nodiscard]] bool expanded() const noexcept { return mExpanded; }
    [[nodiscard]] bool awaitingAnswer() const noexcept { return mAwaitingAnswer; }
    [[nodiscard]] bool showShell() const noexcept { return mShowShell; }
    [[nodiscard]] QString typed() const { return mTyped; }
    [[nodiscard]] int revision() const noexcept { return mRevision; }

    /** Starts a run against `updater`; refused while one runs. */
    Q_INVOKABLE void run(AppUpdater* updater);
    /** Return at the prompt: true when the answer was taken. */
    Q_INVOKABLE bool submit();
    /** A key press (Qt key code and its text) while the console has focus: true when taken. */
    Q_INVOKABLE bool handleKey(int key, const QString& text);

signals:
    void isRunningChanged();
    void expandedChanged();
    void awaitingAnswerChanged();
    void showShellChanged();
    void typedChanged();
    void revisionChanged();

private:
    struct Outcome;

    QCoro::Task<> playScript(QPointer<AppUpdater> updater);
    QCoro::Task<> sayBlocked(QString reason);
    QCoro::Task<bool> printWithDots(QString text, int cycles);
    QCoro::Task<bool> typeLine(QString text);
    QCoro::Task<Outcome> awaitOutcome(QPointer<AppUpdater> updater);
    QCoro::Task<> answer(bool yes);
    QCoro::Task<> followInstall(QPointer<AppUpdater> updater);
    /** Waits on the loop clock; false once the controller is gone. */
    QCoro::Task<bool> wait(std::chrono::milliseconds delay);

    int append(QString text, std::optional<int> dots = std::nullopt);
    void setText(int index, const QString& text);
    void setDots(int index, int dots);
    void settleDots(int index);
    void bump();
    void finish();
    void setFlag(bool& field, bool value, void (TerminalController::*changed)());
    void setTyped(const QString& typed);

    LoopClock& mClock;
    // Cleared when the controller goes: a script woken afterwards ends without touching it.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    ConsoleLineModel mLines;
    bool mIsRunning = false;
    bool mExpanded = false;
    bool mAwaitingAnswer = false;
    bool mShowShell = false;
    QString mTyped;
    int mRevision = 0;
    QPointer<AppUpdater> mPendingUpdater;
};

} // namespace vorrata
