#pragma once

#include <QObject>
#include <QtQmlIntegration>

#include <chrono>
#include <cstdint>

namespace vorrata {

class LoopClock;

/**
 * A neon tube striking: when `active` turns true, `lit` goes on 80 ms, off 60 ms, on 40 ms,
 * off 80 ms, then on for good (260 ms in all, the same every time); when it turns false,
 * `lit` goes off at once. A new `active` state, cancel() or the object's end stops a run
 * between its steps, leaving `lit` as it was. Menu rows and the artwork's CRT look drive
 * their light with one. Main thread only.
 */
class NeonFlicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool lit READ isLit NOTIFY litChanged)

public:
    struct Step {
        bool lit;
        std::chrono::milliseconds wait;
    };
    /** The strike; after the last wait the light stays on. */
    static constexpr Step kSteps[] = {{true, std::chrono::milliseconds(80)},
                                      {false, std::chrono::milliseconds(60)},
                                      {true, std::chrono::milliseconds(40)},
                                      {false, std::chrono::milliseconds(80)}};

    /** On the process's real clock (for QML). */
    explicit NeonFlicker(QObject* parent = nullptr);
    /** On `clock`, which must outlive the object. */
    explicit NeonFlicker(LoopClock& clock, QObject* parent = nullptr);

    [[nodiscard]] bool isActive() const noexcept { return mActive; }
    /** Starts a strike (true) or puts the light out (false); the same value does nothing. */
    void setActive(bool active);
    [[nodiscard]] bool isLit() const noexcept { return mLit; }

    /** Stops a running strike where it stands; `lit` keeps its value. */
    Q_INVOKABLE void cancel();

signals:
    void activeChanged();
    void litChanged();

private:
    void setLit(bool lit);
    void runStep(uint64_t run, size_t step);

    LoopClock& mClock;
    bool mActive = false;
    bool mLit = false;
    uint64_t mRun = 0; // a step of an earlier run finds this moved on and does nothing
};

} // namespace vorrata
