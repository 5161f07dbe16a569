#include "ui/kit/HeldEffects.h"

#include "base/Log.h"
#include "ui/kit/Env.h"
#include "ui/kit/ShaderCache.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace vorrata {

namespace {
constexpr const char* kComponent = "HeldEffects";
} // namespace

HeldEffects::HeldEffects(QQmlEngine& engine, Env& env, QObject* parent)
    : QObject(parent), mEngine(engine), mEnv(env) {
    mEnv.setEffectsHeld(true);
}

HeldEffects::~HeldEffects() {
    mEnv.setEffectsHeld(false);
}

void HeldEffects::release() {
    if (mTypes) {
        return;
    }
    // No effect has asked for a shader yet: a stored one cut short is built afresh, where the
    // effects' module would take it as built and leave that effect broken for good.
    (void)ShaderCache::dropUnreadable(ShaderCache::builderFolder());
    mTypes = std::make_unique<QQmlComponent>(&mEngine, QUrl(QString::fromLatin1(kTypesUrl)),
                                             QQmlComponent::Asynchronous);
    if (!mTypes->isLoading()) {
        letThrough();
        return;
    }
    connect(mTypes.get(), &QQmlComponent::statusChanged, this,
            [this](QQmlComponent::Status status) {
                if (status != QQmlComponent::Loading) {
                    letThrough();
                }
            });
}

void HeldEffects::letThrough() {
    if (mTypes->isError()) {
        // The views then try each effect themselves and report what fails there.
        log(kComponent, "the effects' types did not load: " + mTypes->errorString().toStdString());
    }
    mEnv.setEffectsHeld(false);
}

} // namespace vorrata
