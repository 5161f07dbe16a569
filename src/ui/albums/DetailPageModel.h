#pragma once

#include "ui/albums/DetailTrackList.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/library/LibraryEditChain.h"

#include "playback/Player.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQuickItem;

namespace vorrata {

/**
 * What the album and artist pages share: the window's parts they hand on to their song list
 * (edits, player, navigator, removal, sharing), the list itself, and the header's menu of
 * sharing (when the page can share) and removal. Main thread only.
 */
class DetailPageModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(LibraryEditChain* edits READ edits WRITE setEdits NOTIFY editsChanged FINAL)
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    /** The window the page opens pages and sheets through (none: the page is on its own). */
    Q_PROPERTY(vorrata::WindowContext* navigator READ navigator WRITE setNavigator NOTIFY
                   navigatorChanged FINAL)
    Q_PROPERTY(QObject* removal READ removal WRITE setRemoval NOTIFY removalChanged FINAL)
    Q_PROPERTY(QObject* shareLink READ shareLink WRITE setShareLink NOTIFY shareLinkChanged FINAL)
    Q_PROPERTY(DetailTrackList* list READ list CONSTANT FINAL)

public:
    [[nodiscard]] LibraryEditChain* edits() const { return mEdits.data(); }
    void setEdits(LibraryEditChain* edits);
    [[nodiscard]] Player* player() const { return mPlayer.data(); }
    void setPlayer(Player* player);
    [[nodiscard]] WindowContext* navigator() const { return mNavigator.data(); }
    void setNavigator(WindowContext* navigator);
    [[nodiscard]] QObject* removal() const { return mRemoval.data(); }
    void setRemoval(QObject* removal);
    [[nodiscard]] QObject* shareLink() const { return mShareLink.data(); }
    void setShareLink(QObject* shareLink);
    [[nodiscard]] DetailTrackList* list() const noexcept { return mList; }

    /** The header's menu: share (when the page can share) and removal. */
    Q_INVOKABLE void openHeaderMenu(QQuickItem* source, QPointF position);
    Q_INVOKABLE QStringList headerMenuTitles() const;

signals:
    void editsChanged();
    void playerChanged();
    void navigatorChanged();
    void removalChanged();
    void shareLinkChanged();

protected:
    /** `removalTitle` names the header menu's removal entry. */
    DetailPageModel(DetailTrackList::Page page, QString removalTitle, QObject* parent);

    /** Whether the header menu offers sharing now. */
    [[nodiscard]] virtual bool canShareNow() const = 0;
    /** What the header menu's entries do. */
    virtual void shareFromHeader() = 0;
    virtual void removeFromHeader() = 0;

    QPointer<LibraryEditChain> mEdits;
    QPointer<Player> mPlayer;
    QPointer<WindowContext> mNavigator;
    QPointer<RemovalModel> mRemoval;
    QPointer<ShareLinkModel> mShareLink;
    DetailTrackList* const mList;

private:
    [[nodiscard]] std::vector<NeonMenuEntry> headerMenu();

    const QString mRemovalTitle;
};

} // namespace vorrata
