#pragma once

#include "playback/Player.h"

#include "ui/library/LibraryModel.h"

#include "ui/nowplaying/NowPlayingRules.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

class LibraryModel;
class PickupOffers;
class Player;

/**
 * The now-playing panel's own state: the track it shows, the chosen tab and where it is
 * stored, the measured heights and the minimum height they give, and the offer that replaces
 * the lower section. The view binds to it and reports its measurements.
 *
 * The tab is stored under "now_playing_tab" of the library database; each select and restore
 * runs on a worker through the file's owner (the program's), and failures leave the tab as it
 * is. A restore applies whenever it completes, even over a click made meanwhile; one that
 * completes after the model is gone is dropped. Main thread only.
 */
class NowPlayingPanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QObject* offers READ offers WRITE setOffers NOTIFY offersChanged FINAL)
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString songId READ songId NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString artistLine READ artistLine NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString artistId READ artistId NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString albumName READ albumName NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString albumId READ albumId NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString artPath READ artPath NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString badge READ badge NOTIFY badgeChanged FINAL)
    Q_PROPERTY(QString positionLine READ positionLine NOTIFY positionLineChanged FINAL)
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged FINAL)
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY tabChanged FINAL)
    Q_PROPERTY(
        double headerHeight READ headerHeight WRITE setHeaderHeight NOTIFY heightsChanged FINAL)
    Q_PROPERTY(double fixedContentHeight READ fixedContentHeight WRITE setFixedContentHeight NOTIFY
                   heightsChanged FINAL)
    Q_PROPERTY(double cardHeight READ cardHeight WRITE setCardHeight NOTIFY heightsChanged FINAL)
    /** The height of the reader under the header, as the view measures it. */
    Q_PROPERTY(
        double contentHeight READ contentHeight WRITE setContentHeight NOTIFY heightsChanged FINAL)
    /** Whether the tabbed section shows: a track, no offer, and room enough under the rows. */
    Q_PROPERTY(bool sectionShown READ sectionShown NOTIFY layoutChanged FINAL)
    /** Where the offer card starts in the reader; see NowPlayingRules::offerTop. */
    Q_PROPERTY(double offerTop READ offerTop NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool hasOffer READ hasOffer NOTIFY hasOfferChanged FINAL)
    Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY minimumHeightChanged FINAL)

public:
    explicit NowPlayingPanelModel(QObject* parent = nullptr);
    ~NowPlayingPanelModel() override;

    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] QObject* offers() const;
    void setOffers(QObject* offers);
    /** The library file; empty means the user's library. */

    [[nodiscard]] bool hasTrack() const;
    [[nodiscard]] QString songId() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString artistLine() const;
    [[nodiscard]] QString artistId() const;
    [[nodiscard]] QString albumName() const;
    [[nodiscard]] QString albumId() const;
    [[nodiscard]] QString artPath() const;
    /** The audio label while the library shows audio info and a track has one; else empty. */
    [[nodiscard]] QString badge() const;
    [[nodiscard]] QString positionLine() const;
    [[nodiscard]] QString tab() const;
    [[nodiscard]] QString tabTitle() const;
    [[nodiscard]] NowPlayingTab tabValue() const noexcept { return mTab; }

    [[nodiscard]] double headerHeight() const noexcept { return mHeaderHeight; }
    void setHeaderHeight(double value);
    [[nodiscard]] double fixedContentHeight() const noexcept { return mFixedContentHeight; }
    void setFixedContentHeight(double value);
    [[nodiscard]] double cardHeight() const noexcept { return mCardHeight; }
    void setCardHeight(double value);
    [[nodiscard]] double contentHeight() const noexcept { return mContentHeight; }
    void setContentHeight(double value);
    [[nodiscard]] bool hasOffer() const;
    [[nodiscard]] bool sectionShown() const;
    [[nodiscard]] double offerTop() const;
    [[nodiscard]] int minimumHeight() const;

    /** True when the tabbed section shows in a content reader `height` points high. */
    Q_INVOKABLE bool showsSection(double height) const;
    /** Selects "upNext" or "lyrics" and stores it; the selected tab or other text: nothing. */
    Q_INVOKABLE void selectTab(const QString& raw);
    /** Reads the stored tab on a worker and applies it when it arrives. */
    Q_INVOKABLE void restoreTab();
    Q_INVOKABLE void acceptOffer();
    Q_INVOKABLE void declineOffer();

    void classBegin() override {}
    /** The first report of the minimum height and the first restore. */
    void componentComplete() override;

signals:
    void playerChanged();
    void libraryChanged();
    void offersChanged();
    void trackChanged();
    void badgeChanged();
    void positionLineChanged();
    void tabChanged();
    void heightsChanged();
    void hasOfferChanged();
    /** The heights, the track or the offer changed: what the layout reads may differ. */
    void layoutChanged();
    void minimumHeightChanged();
    /** Every report for the window: the first and each change. */
    void minimumHeightReported(int height);
    /** A background store of the tab finished (written or failed). */
    void tabStoreFinished();
    /** A background restore finished, applied or not. */
    void tabRestoreFinished();

private:
    void applyRestored(const std::optional<std::string>& raw);
    void report();
    // The owner of the library whose settings keep the tab; none before the library is given.
    [[nodiscard]] std::shared_ptr<DatabaseOwner> libraryOwner() const;

    QPointer<Player> mPlayer;
    QPointer<LibraryModel> mLibrary;
    QPointer<PickupOffers> mOffers;
    NowPlayingTab mTab = NowPlayingTab::UpNext;
    double mHeaderHeight = 0;
    double mFixedContentHeight = 0;
    double mCardHeight = 0;
    double mContentHeight = 0;
    std::optional<int> mReported;
    bool mComplete = false;
};

} // namespace vorrata
