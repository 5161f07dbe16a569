/*
 * Gives the album and artist pages their common wiring and header menu. Each setter passes the
 * object through replaceLink() with a callback that forwards it to the song list, and emits its
 * signal when that returns true. The menu's entries call back into virtual methods that the
 * concrete page supplies.
 */
#include "ui/albums/DetailPageModel.h"

#include "ui/kit/ModelLinks.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/shell/RemovalModel.h"

#include <QQuickItem>

#include <utility>

namespace vorrata {

DetailPageModel::DetailPageModel(DetailTrackList::Page page, QString removalTitle, QObject* parent)
    : QObject(parent), mList(new DetailTrackList(page, this)),
      mRemovalTitle(std::move(removalTitle)) {}

void DetailPageModel::setEdits(LibraryEditChain* edits) {
    if (replaceLink(mEdits, edits, [this](auto* value) { mList->setEdits(value); })) {
        emit editsChanged();
    }
}

void DetailPageModel::setPlayer(Player* player) {
    if (replaceLink(mPlayer, player, [this](auto* value) { mList->setPlayer(value); })) {
        emit playerChanged();
    }
}

void DetailPageModel::setNavigator(WindowContext* navigator) {
    if (replaceLink(mNavigator, navigator, [this](auto* value) { mList->setNavigator(value); })) {
        emit navigatorChanged();
    }
}

void DetailPageModel::setRemoval(QObject* removal) {
    // The property accepts any QObject; one of another type casts to null and is treated as no
    // removal model.
    if (replaceLink(mRemoval, qobject_cast<RemovalModel*>(removal),
                [this](auto* value) { mList->setRemoval(value); })) {
        emit removalChanged();
    }
}

void DetailPageModel::setShareLink(QObject* shareLink) {
    if (replaceLink(mShareLink, qobject_cast<ShareLinkModel*>(shareLink),
                [this](auto* value) { mList->setShareLink(value); })) {
        emit shareLinkChanged();
    }
}

std::vector<NeonMenuEntry> DetailPageModel::headerMenu() {
    std::vector<NeonMenuEntry> entries;
    // The entries hold a QPointer, so one triggered after the page is gone does nothing. A page
    // that can share gets share, separator, removal; otherwise removal stands alone.
    QPointer<DetailPageModel> self(this);
    if (canShareNow()) {
        entries.push_back(NeonMenuEntry::action(QStringLiteral("Share\u2026"), true, [self] {
            if (self) {
                self->shareFromHeader();
            }
        }));
        entries.push_back(NeonMenuEntry::separator());
    }
    entries.push_back(NeonMenuEntry::action(mRemovalTitle, true, [self] {
        if (self) {
            self->removeFromHeader();
        }
    }));
    return entries;
}

void DetailPageModel::openHeaderMenu(QQuickItem* source, QPointF position) {
    NeonContextMenuModel::presentFrom(source, position, [this] { return headerMenu(); });
}

QStringList DetailPageModel::headerMenuTitles() const {
    // headerMenu() is non-const only because its entries keep a mutable pointer to the page;
    // building them changes no member.
    return menuTitles(const_cast<DetailPageModel*>(this)->headerMenu());
}

} // namespace vorrata
