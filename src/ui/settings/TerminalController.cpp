/*
 * Plays the update console as coroutines that append and rewrite lines in a list model, sleeping
 * on the loop clock between steps. A run starts the updater's check, prints dotted lines, then
 * polls the updater's phase for a result. When there is a version to review, the script ends at
 * the question with the run still in force, and a taken answer starts a second chain that declines
 * or follows the installation. After each sleep a coroutine must learn whether the controller
 * still exists before it touches a member.
 */
#include "ui/settings/TerminalController.h"

#include "ui/kit/UpdateProgressBar.h"
#include "ui/settings/AppUpdater.h"

#include <QTextBoundaryFinder>

#include <coroutine>
#include <utility>

namespace vorrata {

using namespace std::chrono_literals;

namespace {

constexpr auto kFirstLineWait = 750ms;
constexpr auto kDotStep = 250ms;
constexpr auto kCharacterStep = 12ms;
constexpr auto kCloseWait = 1400ms;
constexpr auto kInstallPoll = 120ms;
// Counted in steps of kDotStep: 2400 × 250 ms is 600 s, so the wait for a result gives up after
// about ten minutes.
constexpr int kQuietPolls = 2400;
// Counted in steps of kInstallPoll: 6000 × 120 ms is 720 s, or twelve minutes.
constexpr int kInstallPolls = 6000;

// Resumes a suspended coroutine once: when the clock fires, or else when the clock drops the
// call (its context went), so that no coroutine is left suspended for good.
struct Waker {
    explicit Waker(std::coroutine_handle<> suspended) : handle(suspended) {}
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    std::coroutine_handle<> handle;
    bool woken = false;

    void wake() {
        // Marked before resuming, so the destructor, which also calls this, does not resume a
        // coroutine that has already moved on or ended.
        if (!std::exchange(woken, true)) {
            handle.resume();
        }
    }
    ~Waker() { wake(); }
};

struct ClockSleep {
    LoopClock& clock;
    QObject* context;
    std::chrono::milliseconds delay;

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The callback shares ownership of the waker; if the last copy goes without firing, the
        // destructor does the resuming.
        auto waker = std::make_shared<Waker>(handle);
        clock.callAfter(delay, context, [waker] { waker->wake(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

int ConsoleLineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mLines.size());
}

QVariant ConsoleLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ConsoleLine& line = mLines[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return line.shown();
    case Qt::UserRole:
        return line.id.toString(QUuid::WithoutBraces);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConsoleLineModel::roleNames() const {
    return {{Qt::DisplayRole, "text"}, {Qt::UserRole, "lineId"}};
}

int ConsoleLineModel::append(ConsoleLine line) {
    const int row = rowCount();
    // Qt needs the insert announced before the vector grows. The returned row is the caller's
    // handle for later rewrites.
    beginInsertRows({}, row, row);
    mLines.push_back(std::move(line));
    endInsertRows();
    return row;
}

// Does not check the row; the controller tests the range first. The notice names no roles, which
// in Qt means all of them may have changed.
void ConsoleLineModel::replace(int row, ConsoleLine line) {
    mLines[static_cast<size_t>(row)] = std::move(line);
    emit dataChanged(index(row), index(row));
}

void ConsoleLineModel::clear() {
    beginResetModel();
    mLines.clear();
    endResetModel();
}

// What the polled wait tells the script. The default kind is cancelled, so Outcome{} is the reply
// when the controller went during a sleep.
struct TerminalController::Outcome {
    enum class Kind { reviewing, failed, upToDate, cancelled } kind = Kind::cancelled;
    std::string version;
    std::string text; // the change log or the failure
};

TerminalController::TerminalController(LoopClock& clock, QObject* parent)
    : QObject(parent), mClock(clock) {}

TerminalController::~TerminalController() {
    *mAlive = false;
}

std::vector<std::string> TerminalController::transcript() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
        out.push_back(line.shown().toStdString());
    }
    return out;
}

void TerminalController::setFlag(bool& field, bool value, void (TerminalController::*changed)()) {
    if (field != value) {
        field = value;
        emit(this->*changed)();
    }
}

void TerminalController::setTyped(const QString& typed) {
    if (typed != mTyped) {
        mTyped = typed;
        emit typedChanged();
    }
}

void TerminalController::bump() {
    ++mRevision;
    emit revisionChanged();
}

int TerminalController::append(QString text, std::optional<int> dots) {
    const int index = mLines.append(ConsoleLine{QUuid::createUuid(), std::move(text), dots});
    bump();
    return index;
}

// Drops the dots but keeps the line's id. An index outside the transcript is ignored, without a
// new revision.
void TerminalController::setText(int index, const QString& text) {
    if (index < 0 || index >= mLines.rowCount()) {
        return;
    }
    ConsoleLine line = lines()[static_cast<size_t>(index)];
    line.text = text;
    line.dots.reset();
    mLines.replace(index, std::move(line));
    bump();
}

void TerminalController::setDots(int index, int dots) {
    if (index < 0 || index >= mLines.rowCount()) {
        return;
    }
    ConsoleLine line = lines()[static_cast<size_t>(index)];
    line.dots = dots;
    mLines.replace(index, std::move(line));
    bump();
}

// Bakes the dots into the text: "Loading update" with a count of 3 becomes plain "Loading
// update...". A line without a count is left alone, so a second call does not give it another id.
void TerminalController::settleDots(int index) {
    if (index < 0 || index >= mLines.rowCount() || !lines()[static_cast<size_t>(index)].dots) {
        return;
    }
    // A new line: the view redraws it as plain text from here on.
    mLines.replace(index, ConsoleLine{QUuid::createUuid(),
                                      lines()[static_cast<size_t>(index)].shown(), std::nullopt});
    bump();
}

// Ends the run and folds the console, but leaves the lines in place until the next run clears
// them.
void TerminalController::finish() {
    setFlag(mIsRunning, false, &TerminalController::isRunningChanged);
    setFlag(mAwaitingAnswer, false, &TerminalController::awaitingAnswerChanged);
    setFlag(mShowShell, false, &TerminalController::showShellChanged);
    setFlag(mExpanded, false, &TerminalController::expandedChanged);
}

QCoro::Task<bool> TerminalController::wait(std::chrono::milliseconds delay) {
    // Copied into the coroutine's frame before it sleeps, since on waking `this` may be gone and
    // mAlive with it. On false the caller must return without using a member.
    const auto alive = mAlive;
    ClockSleep sleep{mClock, this, delay};
    co_await sleep;
    co_return *alive;
}

// Resets the console and starts one coroutine. mIsRunning stays set through the question and the
// answer until finish(), so a second call in between changes nothing.
void TerminalController::run(AppUpdater* updater) {
    if (mIsRunning) {
        return;
    }
    setFlag(mIsRunning, true, &TerminalController::isRunningChanged);
    setFlag(mAwaitingAnswer, false, &TerminalController::awaitingAnswerChanged);
    setFlag(mShowShell, false, &TerminalController::showShellChanged);
    setTyped({});
    mLines.clear();
    setFlag(mExpanded, true, &TerminalController::expandedChanged);
    // Kept for answer(), which runs long after this call; the QPointer turns null if the updater
    // is destroyed.
    mPendingUpdater = updater;
    if (updater && updater->blockedReason()) {
        // Connecting and loading lines would tell of a server nobody asks.
        sayBlocked(QString::fromStdString(*updater->blockedReason()));
        return;
    }
    if (updater) {
        // Started before the script, so the check can proceed while the opening plays: a 750 ms
        // wait and two dotted lines of 750 ms each, 2.25 s before the script first reads the
        // phase.
        updater->checkForUpdates();
    }
    playScript(updater); // runs on by itself; the controller going ends it at its next wait
}

QCoro::Task<> TerminalController::sayBlocked(QString reason) {
    auto typed = typeLine(std::move(reason));
    if (!co_await std::move(typed)) {
        co_return;
    }
    auto closing = wait(kCloseWait);
    if (co_await std::move(closing)) {
        finish();
    }
}

QCoro::Task<> TerminalController::playScript(QPointer<AppUpdater> updater) {
    auto first = wait(kFirstLineWait);
    if (!co_await std::move(first)) {
        co_return;
    }
    auto connecting = printWithDots(QStringLiteral("Connecting to server"), 1);
    if (!co_await std::move(connecting)) {
        co_return;
    }
    auto loading = printWithDots(QStringLiteral("Loading update"), 1);
    if (!co_await std::move(loading)) {
        co_return;
    }
    auto waiting = awaitOutcome(updater);
    const Outcome outcome = co_await std::move(waiting);
    QString last;
    switch (outcome.kind) {
    case Outcome::Kind::cancelled:
        co_return; // the controller is gone

    case Outcome::Kind::reviewing: {
        append({});
        auto log =
            typeLine(QStringLiteral("change log — ") + QString::fromStdString(outcome.version) +
                     u'\n' + QString::fromStdString(outcome.text));
        if (!co_await std::move(log)) {
            co_return;
        }
        append({});
        append(QStringLiteral("Run update? yes (y) / no (n)"));
        setFlag(mAwaitingAnswer, true, &TerminalController::awaitingAnswerChanged);
        setFlag(mShowShell, true, &TerminalController::showShellChanged);
        // Ends without finish(): the run stays in force, and submit() carries it on through
        // answer().
        co_return;
    }
    case Outcome::Kind::failed:
        last = QStringLiteral("Update failed: ") + QString::fromStdString(outcome.text);
        break;
    case Outcome::Kind::upToDate:
        last = QStringLiteral("You're on the latest version.");
        break;
    }
    append({});
    auto typed = typeLine(last);
    if (!co_await std::move(typed)) {
        co_return;
    }
    auto closing = wait(kCloseWait);
    if (co_await std::move(closing)) {
        finish();
    }
}

// Adds the line with 0 dots, then shows 1, 2 and 3 for kDotStep each, so one cycle takes 750 ms.
// Further cycles start again at 1 on the same row.
QCoro::Task<bool> TerminalController::printWithDots(QString text, int cycles) {
    const int index = append(std::move(text), 0);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int dots = 1; dots <= 3; ++dots) {
            setDots(index, dots);
            auto step = wait(kDotStep);
            if (!co_await std::move(step)) {
                co_return false;
            }
        }
    }
    settleDots(index);
    co_return true;
}

// Types into one new row, a grapheme per step, so a letter with combining marks is not shown half
// drawn. "Update cancelled." has 17 graphemes and takes 17 × 12 = 204 ms.
QCoro::Task<bool> TerminalController::typeLine(QString text) {
    const int index = append({});
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1 && end <= text.size();
         end = graphemes.toNextBoundary()) {
        if (end == start) {
            continue;
        }
        setText(index, text.left(end));
        start = end;
        auto step = wait(kCharacterStep);
        if (!co_await std::move(step)) {
            co_return false;
        }
    }
    co_return true;
}

// Polls the phase while the dots grow from 1 to 3, then with three dots standing for up to
// kQuietPolls more tries. The result is a copy, so it stays valid when the updater moves on.
QCoro::Task<TerminalController::Outcome>
TerminalController::awaitOutcome(QPointer<AppUpdater> updater) {
    const int index = append(QStringLiteral("Getting change log"), 0);
    auto check = [&]() -> std::optional<Outcome> {
        // No updater, or a phase not named below, counts as no result yet, and the polling goes
        // on.
        if (!updater) {
            return std::nullopt;
        }
        const UpdatePhase& phase = updater->phase();
        std::optional<Outcome> found;
        if (const auto* p = std::get_if<UpdatePhases::Reviewing>(&phase)) {
            found = Outcome{Outcome::Kind::reviewing, p->version, p->changeLog};
        } else if (const auto* p = std::get_if<UpdatePhases::Failed>(&phase)) {
            found = Outcome{Outcome::Kind::failed, {}, p->message};
        } else if (std::holds_alternative<UpdatePhases::UpToDate>(phase)) {
            found = Outcome{Outcome::Kind::upToDate, {}, {}};
        }
        if (found) {
            // Settles with the dots reached so far: a result found on the first look leaves just
            // one.
            settleDots(index);
        }
        return found;
    };
    for (int dots = 1; dots <= 3; ++dots) {
        setDots(index, dots);
        if (auto outcome = check()) {
            co_return *outcome;
        }
        auto step = wait(kDotStep);
        if (!co_await std::move(step)) {
            co_return Outcome{};
        }
    }
    for (int poll = 0; poll < kQuietPolls; ++poll) {
        if (auto outcome = check()) {
            co_return *outcome;
        }
        auto step = wait(kDotStep);
        if (!co_await std::move(step)) {
            co_return Outcome{};
        }
    }
    settleDots(index);
    co_return Outcome{Outcome::Kind::failed, {}, "timed out"};
}

// Takes the answer only while the question stands and the typed text is exactly y or n. Clearing
// mAwaitingAnswer before answer() starts makes a second Return get false.
bool TerminalController::submit() {
    if (!mAwaitingAnswer || (mTyped != u"y" && mTyped != u"n")) {
        return false;
    }
    const bool yes = mTyped == u"y";
    setFlag(mAwaitingAnswer, false, &TerminalController::awaitingAnswerChanged);
    // The echo is not a change the view scrolls for; the prompt's going is.
    mLines.append(ConsoleLine{QUuid::createUuid(), QStringLiteral("user ~ # ") + mTyped, {}});
    setFlag(mShowShell, false, &TerminalController::showShellChanged);
    answer(yes);
    return true;
}

// The typed text holds one letter at most: each y or n replaces the last, and Y counts as y.
// Return with nothing typed is reported as not taken, since submit() refuses it.
bool TerminalController::handleKey(int key, const QString& text) {
    if (!mAwaitingAnswer) {
        return false;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return submit();
    }
    if (key == Qt::Key_Backspace) {
        setTyped({});
        return true;
    }
    const QString letter = text.toLower();
    if (letter == u"y" || letter == u"n") {
        setTyped(letter);
        return true;
    }
    return false;
}

QCoro::Task<> TerminalController::answer(bool yes) {
    QPointer<AppUpdater> updater = mPendingUpdater;
    if (!updater) {
        finish();
        co_return;
    }
    if (yes) {
        updater->installUpdate();
        // followInstall() ends the run itself wherever the controller remains, so nothing is left
        // to do after it.
        auto follow = followInstall(updater);
        co_await std::move(follow);
        co_return;
    }
    updater->declineUpdate();
    append({});
    auto typed = typeLine(QStringLiteral("Update cancelled."));
    if (!co_await std::move(typed)) {
        co_return;
    }
    auto closing = wait(kCloseWait);
    if (co_await std::move(closing)) {
        finish();
    }
}

// Rewrites one row from the updater's phase every kInstallPoll until a closing phase, the poll
// limit or the updater's going ends the run. A phase that no branch names leaves the row as it is.
QCoro::Task<> TerminalController::followInstall(QPointer<AppUpdater> updater) {
    append({});
    const int progress = append(QStringLiteral("Downloading "));
    for (int polls = 0;; ++polls) {
        // Tested again after each sleep and before the phase is read, because the updater can be
        // destroyed while this coroutine is suspended.
        if (polls == kInstallPolls || !updater) {
            finish();
            co_return;
        }
        const UpdatePhase& phase = updater->phase();
        if (const auto* p = std::get_if<UpdatePhases::Downloading>(&phase)) {
            setText(progress, QStringLiteral("Downloading ") +
                                  QString::fromStdString(UpdateProgressBar::text(28, p->progress)));
        } else if (std::holds_alternative<UpdatePhases::Installing>(phase)) {
            setText(progress, QStringLiteral("Installing update..."));
        } else if (std::holds_alternative<UpdatePhases::Relaunching>(phase)) {
            setText(progress, QStringLiteral("Restarting..."));
        } else if (std::holds_alternative<UpdatePhases::Available>(phase) ||
                   std::holds_alternative<UpdatePhases::Idle>(phase)) {
            setText(progress, QStringLiteral("Update complete."));
            auto closing = wait(kCloseWait);
            if (co_await std::move(closing)) {
                finish();
            }
            co_return;
        } else if (const auto* p = std::get_if<UpdatePhases::Failed>(&phase)) {
            // Copied before typing starts: typeLine() sleeps, and meanwhile the updater may leave
            // this phase or go, which would leave p dangling.
            const QString message =
                QStringLiteral("Update failed: ") + QString::fromStdString(p->message);
            append({});
            auto typed = typeLine(message);
            if (!co_await std::move(typed)) {
                co_return;
            }
            auto closing = wait(kCloseWait);
            if (co_await std::move(closing)) {
                finish();
            }
            co_return;
        }
        auto step = wait(kInstallPoll);
        if (!co_await std::move(step)) {
            co_return;
        }
    }
}

} // namespace vorrata
