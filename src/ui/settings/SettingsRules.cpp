/*
 * Holds the wording and timing rules of the settings screens: progress lines, the version text,
 * icon choices, a blinking cursor and a flickering header. The free functions work from their
 * arguments or the application's version, and the object methods convert numbers and pass them on.
 * LoudnessStatus keeps the last summary to signal real changes only, while HeaderFlicker runs a
 * timed loop that a run counter ends.
 */
#include "ui/settings/SettingsRules.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <chrono>
#include <cmath>

namespace vorrata {

namespace SettingsRules {

namespace {

// Only exactly 1 takes the singular, so zero reads "0 tracks".
QString counted(int64_t count, const QLocale& locale) {
    return locale.toString(static_cast<qlonglong>(count)) +
           (count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
}

} // namespace

QString loudnessSummary(bool isRunning, int64_t done, int64_t total, int64_t pending,
                        int64_t measured, const QLocale& locale) {
    if (isRunning) {
        // A run may start before its total is known; this avoids showing "0 of 0".
        if (total <= 0) {
            return QStringLiteral("Measuring tracks");
        }
        // Done 3 of 1200 reads "Measuring 3 of 1,200 tracks" in a US English locale.
        return QStringLiteral("Measuring ") + locale.toString(static_cast<qlonglong>(done)) +
               QStringLiteral(" of ") + counted(total, locale);
    }
    // Unmeasured tracks take precedence; the measured count shows only when none are pending.
    if (pending >= 1) {
        return counted(pending, locale) + QStringLiteral(" not measured yet");
    }
    return counted(measured, locale) + QStringLiteral(" measured");
}

QString lyricsProgress(int64_t done, int64_t total, const QLocale& locale) {
    return QStringLiteral("Finding lyrics: ") + locale.toString(static_cast<qlonglong>(done)) +
           QStringLiteral(" of ") + locale.toString(static_cast<qlonglong>(total));
}

QString appVersionString() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("?") : version;
}

bool cursorLit(double unixSeconds) noexcept {
    // Counts half seconds, and even ones are lit: 10.2 gives 20, lit, and 10.6 gives 21, dark.
    // Working from the time alone keeps all cursors given the same time in step.
    const double half = std::floor(2.0 * unixSeconds);
    return std::fmod(half, 2.0) == 0.0;
}

} // namespace SettingsRules

QString SettingsRulesObject::loudnessSummary(bool isRunning, double done, double total,
                                             double pending, double measured) {
    // The casts drop fractions, so 2.9 counts as 2.
    return SettingsRules::loudnessSummary(
        isRunning, static_cast<int64_t>(done), static_cast<int64_t>(total),
        static_cast<int64_t>(pending), static_cast<int64_t>(measured));
}

QString SettingsRulesObject::lyricsProgress(double done, double total) {
    return SettingsRules::lyricsProgress(static_cast<int64_t>(done), static_cast<int64_t>(total));
}

QVariantList SettingsRulesObject::appIconChoices() {
    QVariantList choices;
    for (const QString& stored : {QStringLiteral("magenta"), QStringLiteral("black")}) {
        // The label is derived from the stored key: "magenta" gives "Magenta" and the tooltip
        // "Magenta app icon".
        const QString label = stored.left(1).toUpper() + stored.mid(1);
        choices.append(
            QVariantMap{{QStringLiteral("stored"), stored},
                        {QStringLiteral("label"), label},
                        {QStringLiteral("tooltip"), label + QStringLiteral(" app icon")}});
    }
    return choices;
}

void LoudnessStatus::update(bool isRunning, int64_t done, int64_t total, int64_t pending,
                            int64_t measured) {
    const QString summary =
        SettingsRules::loudnessSummary(isRunning, done, total, pending, measured);
    // Compares the finished text, so a changed measured count during a run signals nothing, as the
    // running text leaves it out.
    if (isRunning != mRunning || summary != mSummary) {
        mRunning = isRunning;
        mSummary = summary;
        emit changed();
    }
}

namespace {

using namespace std::chrono_literals;

struct FlickerStep {
    bool lit;
    std::chrono::milliseconds wait;
};
// The steps take 260 ms together and end dark, so the glow that follows shows as a change; a full
// cycle lasts 3260 ms.
constexpr FlickerStep kPattern[] = {{true, 80ms}, {false, 60ms}, {true, 40ms}, {false, 80ms}};
constexpr auto kGlow = 3000ms;

} // namespace

void HeaderFlicker::setActive(bool active) {
    // Setting the same value again must not start the pattern over.
    if (active == mActive) {
        return;
    }
    mActive = active;
    ++mRun; // ends a running loop at its next step
    emit activeChanged();
    if (active) {
        step(mRun, 0);
    }
}

void HeaderFlicker::step(uint64_t run, int index) {
    // A timer from an earlier run still fires after a quick off and on; its old number ends it
    // here, so two loops never alternate.
    if (run != mRun) {
        return;
    }
    constexpr int kSteps = static_cast<int>(std::size(kPattern));
    if (index < kSteps) {
        setLit(kPattern[index].lit);
        mClock.callAfter(kPattern[index].wait, this, [this, run, index] { step(run, index + 1); });
        return;
    }
    setLit(true);
    // Starts the pattern again under the same run number, so the loop goes on until setActive
    // changes it.
    mClock.callAfter(kGlow, this, [this, run] { step(run, 0); });
}

void HeaderFlicker::setLit(bool lit) {
    if (lit != mLit) {
        mLit = lit;
        emit litChanged();
    }
}

} // namespace vorrata
