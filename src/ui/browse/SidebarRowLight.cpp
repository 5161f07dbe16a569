/*
 * Combines selection, pointer and the flicker's timed state into one answer, whether the row is
 * lit, and reports through a single signal. Hover and interactivity both pass through
 * pointerChanged, which switches the flicker only when their combined condition flips. Selection
 * bypasses the flicker.
 */
#include "ui/browse/SidebarRowLight.h"

#include "ui/kit/NeonFlicker.h"

namespace vorrata {

SidebarRowLight::SidebarRowLight(QObject* parent)
    : QObject(parent), mFlicker(std::make_unique<NeonFlicker>()) {
    connectFlicker();
}

SidebarRowLight::SidebarRowLight(LoopClock& clock, QObject* parent)
    : QObject(parent), mFlicker(std::make_unique<NeonFlicker>(clock)) {
    connectFlicker();
}

SidebarRowLight::~SidebarRowLight() = default;

void SidebarRowLight::connectFlicker() {
    connect(mFlicker.get(), &NeonFlicker::litChanged, this, [this] {
        // While the pointer does not light the row, isLit ignores the flicker, so its steps need
        // no signal.
        if (pointerLights()) {
            emit changed();
        }
    });
}

bool SidebarRowLight::isLit() const {
    return mSelected || (pointerLights() && mFlicker->isLit());
}

void SidebarRowLight::setSelected(bool value) {
    if (value != mSelected) {
        mSelected = value;
        emit changed();
    }
}

void SidebarRowLight::setHovered(bool value) {
    if (value == mHovered) {
        return;
    }
    // Read before the member changes, because pointerChanged compares the old condition with the
    // new.
    const bool before = pointerLights();
    mHovered = value;
    pointerChanged(before);
}

void SidebarRowLight::setInteractive(bool value) {
    if (value == mInteractive) {
        return;
    }
    const bool before = pointerLights();
    mInteractive = value;
    pointerChanged(before);
}

void SidebarRowLight::pointerChanged(bool before) {
    // Every change of what the pointer lights starts a new run: arriving strikes anew from the
    // first step, leaving puts the light out at once.
    if (pointerLights() != before) {
        mFlicker->setActive(pointerLights());
    }
    // Emitted even without a flip: hovering a non-interactive row leaves the condition false, yet
    // `hovered` itself changed.
    emit changed();
}

void SidebarRowLight::setAttention(bool value) {
    if (value != mAttention) {
        mAttention = value;
        emit changed();
    }
}

} // namespace vorrata
