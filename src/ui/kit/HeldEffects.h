#pragma once

#include <QObject>

#include <memory>

class QQmlComponent;
class QQmlEngine;

namespace vorrata {

class Env;

/**
 * Holds the views' shader effects back (Env::effectsHeld) from its construction until the
 * effects' types have loaded after release(). release() loads them on the engine's type
 * loader thread, so the effects' module and its shader tools load beside the main thread's
 * work; once they are loaded (or failed to load) the effects are let through and each view
 * makes its own at once from the loaded types. Going away lets them through too. Main thread
 * only.
 */
class HeldEffects final : public QObject {
    Q_OBJECT

public:
    /** The file that names every effect type the views draw. */
    static constexpr const char* kTypesUrl = "qrc:/Vorrata/qml/kit/EffectTypes.qml";

    /** Holds `env`'s effects back; `engine` and `env` must outlive this object. */
    HeldEffects(QQmlEngine& engine, Env& env, QObject* parent = nullptr);
    ~HeldEffects() override;

    HeldEffects(const HeldEffects&) = delete;
    HeldEffects& operator=(const HeldEffects&) = delete;

    /** Starts loading the effects' types; a second call does nothing. */
    void release();

private:
    void letThrough();

    QQmlEngine& mEngine;
    Env& mEnv;
    // Kept once loaded, so the engine keeps the loaded types for the views' later effects.
    std::unique_ptr<QQmlComponent> mTypes;
};

} // namespace vorrata
