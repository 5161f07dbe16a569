/*
 * Derives a row's overlay, symbol, tooltip and flicker from three stored inputs: whether there is
 * a preview, its state and the hover. The getters compute on demand, so the shared changed signal
 * makes QML read them again. The flicker follows the state through setActive and reports back on
 * its own signal, crtOnChanged.
 */
#include "ui/wishlist/PreviewArtLook.h"

namespace vorrata {

PreviewArtLook::PreviewArtLook(QObject* parent) : QObject(parent) {
    connectFlicker();
}

PreviewArtLook::PreviewArtLook(LoopClock& clock, QObject* parent)
    : QObject(parent), mFlicker(clock) {
    connectFlicker();
}

void PreviewArtLook::connectFlicker() {
    connect(&mFlicker, &NeonFlicker::litChanged, this, &PreviewArtLook::crtOnChanged);
}

void PreviewArtLook::setCanPreview(bool canPreview) {
    if (canPreview == mCanPreview) {
        return;
    }
    mCanPreview = canPreview;
    emit changed();
}

void PreviewArtLook::setState(const QString& state) {
    // Unknown names are folded before the comparison, so "paused" set on an idle row changes
    // nothing and emits nothing.
    const QString known = state == u"loading" || state == u"playing" ? state : QStringLiteral("idle");
    if (known == mState) {
        return;
    }
    mState = known;
    emit changed();
    // A row that comes into view already playing strikes as well: the first state set starts it.
    mFlicker.setActive(playing());
}

void PreviewArtLook::setHovered(bool hovered) {
    if (hovered == mHovered) {
        return;
    }
    mHovered = hovered;
    emit changed();
}

bool PreviewArtLook::playing() const {
    return mState == u"playing";
}

bool PreviewArtLook::overlayShown() const {
    // A loading or playing preview keeps its overlay after the pointer has left; an idle one needs
    // the hover.
    return mCanPreview && (mHovered || mState != u"idle");
}

double PreviewArtLook::dimOpacity() const {
    return playing() ? 0.32 : 0.45;
}

QString PreviewArtLook::symbol() const {
    if (!overlayShown()) {
        return {};
    }
    if (playing()) {
        return QStringLiteral("ring");
    }
    return mState == u"loading" ? QStringLiteral("spinner") : QStringLiteral("play");
}

QString PreviewArtLook::toolTip() const {
    if (!mCanPreview) {
        return {};
    }
    return playing() ? QStringLiteral("Stop preview") : QStringLiteral("Play a preview");
}

} // namespace vorrata
