#pragma once

#include "playback/LoopClock.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>

namespace vorrata {

/** The Settings screen's rules, pure; main thread for the QML face, any thread otherwise. */
namespace SettingsRules {

/** The stepper's minus is enabled from 6 up, its plus below 100; each step is 5. */
[[nodiscard]] constexpr bool canStepDown(int limit) noexcept {
    return limit >= 6;
}
[[nodiscard]] constexpr bool canStepUp(int limit) noexcept {
    return limit < 100;
}
inline constexpr int kLimitStep = 5;

/** "Measuring 25 of 1,840 tracks", "1 track not measured yet", "0 tracks measured" ... */
[[nodiscard]] QString loudnessSummary(bool isRunning, int64_t done, int64_t total, int64_t pending,
                                      int64_t measured, const QLocale& locale = QLocale());
/** "Finding lyrics: 1,204 of 2,000". */
[[nodiscard]] QString lyricsProgress(int64_t done, int64_t total,
                                     const QLocale& locale = QLocale());
/** The application's version, or "?" when it has none. */
[[nodiscard]] QString appVersionString();
/** The console cursor is lit while floor(2 × Unix seconds) is even. */
[[nodiscard]] bool cursorLit(double unixSeconds) noexcept;

} // namespace SettingsRules

/**
 * The Settings screen's rules for QML, as the singleton `SettingsRules` of Vorrata.App: every
 * decision the screen shows, so the views only draw.
 */
class SettingsRulesObject final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE static bool canStepDown(int limit) { return SettingsRules::canStepDown(limit); }
    Q_INVOKABLE static bool canStepUp(int limit) { return SettingsRules::canStepUp(limit); }
    Q_INVOKABLE static int stepDown(int limit) { return limit - SettingsRules::kLimitStep; }
    Q_INVOKABLE static int stepUp(int limit) { return limit + SettingsRules::kLimitStep; }
    Q_INVOKABLE static QString loudnessSummary(bool isRunning, double done, double total,
                                               double pending, double measured);
    Q_INVOKABLE static QString lyricsProgress(double done, double total);
    /** The lyrics line shows only while lookups are on and a pass runs. */
    Q_INVOKABLE static bool lyricsLineShown(bool findLyrics, bool jobRunning) {
        return findLyrics && jobRunning;
    }
    Q_INVOKABLE static QString refreshLabel(bool isScanning) {
        return isScanning ? QStringLiteral("Scanning...") : QStringLiteral("Refresh Library");
    }
    /**
     * A capsule button's opacity: a busy one stays whole (it shows its indicator while it
     * cannot be clicked); any other disabled one is dimmed to half.
     */
    Q_INVOKABLE static double capsuleOpacity(bool enabled, bool busy) {
        return enabled || busy ? 1.0 : 0.5;
    }
    /** What the library keeps, dimmed to half while it cannot be stored (a refused library). */
    Q_INVOKABLE static double storedOpacity(bool canStore) { return canStore ? 1.0 : 0.5; }
    Q_INVOKABLE static QString measureLabel(bool isRunning) {
        return isRunning ? QStringLiteral("Stop") : QStringLiteral("Normalize Library");
    }
    /** The profile block shows only while the account is signed in. */
    Q_INVOKABLE static bool profileShown(const QString& accountState) {
        return accountState == u"signedIn";
    }
    /** A swatch's ring: 2.5 wide for the chosen accent, else none. */
    Q_INVOKABLE static double swatchRingWidth(const QString& swatch, const QString& accent) {
        return swatch == accent ? 2.5 : 0.0;
    }
    /** Black on the white swatch, light on every other. */
    Q_INVOKABLE static QString swatchRingColor(const QString& swatch) {
        return swatch == u"white" ? QStringLiteral("#000000") : QStringLiteral("#F5F5F5");
    }
    /** The app icons in their order: stored text, label and the cell's tooltip. */
    Q_INVOKABLE static QVariantList appIconChoices();
    Q_INVOKABLE static double iconRingWidth(const QString& icon, const QString& chosen) {
        return icon == chosen ? 2.0 : 1.0;
    }
    Q_INVOKABLE static QString iconRingColor(const QString& icon, const QString& chosen) {
        return icon == chosen ? QStringLiteral("#F5F5F5") : QStringLiteral("#2A2A2A");
    }
    Q_INVOKABLE static QString iconLabelColor(const QString& icon, const QString& chosen) {
        return icon == chosen ? QStringLiteral("#F5F5F5") : QStringLiteral("#C0C0C0");
    }
    /** The Software Update header glows while an update is available. */
    Q_INVOKABLE static bool headerActive(const QString& phase) { return phase == u"available"; }
    /** The start button: "Run update" on the accent while an update is available. */
    Q_INVOKABLE static QString updateButtonLabel(const QString& phase) {
        return headerActive(phase) ? QStringLiteral("Run update")
                                   : QStringLiteral("Check for Updates");
    }
    Q_INVOKABLE static QString updateButtonSymbol(const QString& phase) {
        return headerActive(phase) ? QStringLiteral("arrow.down.to.line")
                                   : QStringLiteral("arrow.triangle.2.circlepath");
    }
    Q_INVOKABLE static QString appVersionString() { return SettingsRules::appVersionString(); }
    Q_INVOKABLE static bool cursorLit(double unixSeconds) {
        return SettingsRules::cursorLit(unixSeconds);
    }
};

/**
 * The loudness measurement as the Volume Normalization section shows it: whether a pass runs
 * and the summary line. The application feeds it the job's counters. Main thread only.
 */
class LoudnessStatus final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] bool isRunning() const noexcept { return mRunning; }
    [[nodiscard]] QString summary() const { return mSummary; }
    void update(bool isRunning, int64_t done, int64_t total, int64_t pending, int64_t measured);

    /** The button: stops a running pass, else starts the measurement. */
    Q_INVOKABLE void toggle() {
        if (mRunning ? onStop : onStart) {
            (mRunning ? onStop : onStart)();
        }
    }
    std::function<void()> onStart;
    std::function<void()> onStop;

signals:
    void changed();

private:
    bool mRunning = false;
    QString mSummary = SettingsRules::loudnessSummary(false, 0, 0, 0, 0);
};

/**
 * The Software Update header's flicker: while active it plays on 80 ms, off 60 ms, on 40 ms,
 * off 80 ms, then glows for 3 s, over and over. Going inactive ends the loop at once (the
 * rest of the pattern is skipped). Main thread only.
 */
class HeaderFlicker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool lit READ lit NOTIFY litChanged)

public:
    explicit HeaderFlicker(LoopClock& clock, QObject* parent = nullptr)
        : QObject(parent), mClock(clock) {}

    [[nodiscard]] bool active() const noexcept { return mActive; }
    [[nodiscard]] bool lit() const noexcept { return mLit; }
    void setActive(bool active);

signals:
    void activeChanged();
    void litChanged();

private:
    void step(uint64_t run, int index);
    void setLit(bool lit);

    LoopClock& mClock;
    bool mActive = false;
    bool mLit = true;
    uint64_t mRun = 0; // the loop in force; an older one's steps do nothing
};

} // namespace vorrata
