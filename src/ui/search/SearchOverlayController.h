#pragma once

#include "library/SearchData.h"
#include "playback/Player.h"
#include "ui/library/LibraryModel.h"
#include "ui/search/SearchKeyRouter.h"
#include "ui/search/SearchModel.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorrata {

class DesktopLibraryReader;
class LibraryModel;
class NeonContextMenuModel;
class Player;
class SearchKeyFilter;
class WindowContext;

/**
 * One search overlay's logic: it owns the overlay's SearchModel, loads the search data off
 * the GUI thread (again whenever the number of library songs changes), routes the keys while
 * `active`, and tells the view what to show. The view lays it out and reports through the
 * signals; it never navigates or closes itself. GUI thread.
 */
class SearchOverlayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorrata::LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(vorrata::Player* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QObject* window READ windowObject WRITE setWindowObject NOTIFY windowChanged)
    Q_PROPERTY(QObject* menu READ menuObject WRITE setMenuObject NOTIFY menuChanged)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewItemChanged)
    Q_PROPERTY(vorrata::SearchModel* model READ model CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool showsResults READ showsResults NOTIFY viewChanged)
    Q_PROPERTY(bool showsNoMatches READ showsNoMatches NOTIFY viewChanged)
    Q_PROPERTY(QString noMatchesText READ noMatchesText NOTIFY viewChanged)

public:
    /** What a load reads on the GUI thread and hands to its worker. */
    struct LoadInput {
        std::vector<Album> albums;
        std::vector<Artist> artists;
        std::vector<Track> tracks;
        std::vector<Playlist> playlists;
        std::shared_ptr<DesktopLibraryReader> reader;
    };
    /** Reads the playlists' songs and builds the data; runs on a worker thread. */
    using Builder = std::function<std::shared_ptr<const SearchData>(LoadInput)>;

    explicit SearchOverlayController(QObject* parent = nullptr);
    ~SearchOverlayController() override;

    [[nodiscard]] SearchModel* model() const noexcept { return mModel; }

    [[nodiscard]] LibraryModel* library() const { return mLibrary.data(); }
    void setLibrary(LibraryModel* library);
    [[nodiscard]] Player* player() const { return mPlayer.data(); }
    void setPlayer(Player* player);
    void setWindow(WindowContext* window);
    void setMenu(NeonContextMenuModel* menu);
    /** Replaces the worker's step (tests hold a build back with it). */
    void setBuilder(Builder builder);
    /** The overlay's item: while it is not shown, or a text field outside it has the keyboard's
     *  focus, every key passes on. */
    [[nodiscard]] QQuickItem* view() const { return mView.data(); }
    void setView(QQuickItem* view);
    /** Also true while something lies over the overlay; the keys then pass on. */
    void setYields(std::function<bool()> yields);

    [[nodiscard]] bool active() const noexcept { return mFilter != nullptr; }
    /** Installs the key watch on the application (true) or removes it. */
    void setActive(bool active);

    /** A page is open, or the query holds more than spaces and tabs. */
    [[nodiscard]] bool showsResults() const;
    /** The loaded data found nothing for a query that shows results. */
    [[nodiscard]] bool showsNoMatches() const;
    /** "No matches for “…”" with the query exactly as typed. */
    [[nodiscard]] QString noMatchesText() const;

    /** The spotlight panel's frame in an area `width` × `height`: its top, most height, width. */
    Q_INVOKABLE static QRectF spotlightGeometry(double width, double height);
    /** The row to centre after a keyboard move, or -1 when the selection lies outside. */
    Q_INVOKABLE int rowToCenter() const;

    /** A key with its modifiers (Qt codes); true when the overlay used it. */
    Q_INVOKABLE bool handleKey(int key, bool shift, bool ctrl);
    /** A click on row `index` (no modifiers: a click never plays a page). */
    Q_INVOKABLE void activateRow(int index);
    /** Opens the right-click menu of row `index` at `anchor`; false when it has no entries. */
    Q_INVOKABLE bool presentMenu(int index, QPointF anchor);
    /** Starts a load of the library's current lists; the newest started load wins. */
    Q_INVOKABLE void load();

    [[nodiscard]] SearchKeyRouter& router() noexcept { return mRouter.value(); }
    [[nodiscard]] bool hasRouter() const noexcept { return mRouter.has_value(); }

    /** The worker's default step: each playlist's songs in turn, then SearchData::build. */
    [[nodiscard]] static std::shared_ptr<const SearchData> readAndBuild(LoadInput input);

signals:
    void libraryChanged();
    void playerChanged();
    void windowChanged();
    void menuChanged();
    void viewItemChanged();
    void activeChanged();
    void viewChanged();
    void closeRequested();
    void openAlbum(const QString& id);
    void openArtist(const QString& id);
    void openPlaylist(const QString& id);
    /** A load installed its data (tests wait on it). */
    void loaded();

private:
    [[nodiscard]] QObject* windowObject() const;
    [[nodiscard]] QObject* menuObject() const;
    void setWindowObject(QObject* object);
    void setMenuObject(QObject* object);
    void makeRouter();
    void libraryReloaded();
    [[nodiscard]] bool somethingAbove() const;
    [[nodiscard]] bool keysGoElsewhere() const;

    SearchModel* mModel;
    QPointer<LibraryModel> mLibrary;
    QPointer<Player> mPlayer;
    QPointer<WindowContext> mWindow;
    QPointer<NeonContextMenuModel> mMenu;
    QPointer<QQuickItem> mView;
    std::optional<SearchKeyRouter> mRouter;
    SearchKeyFilter* mFilter = nullptr;
    Builder mBuilder;
    std::function<bool()> mYields;
    uint64_t mGeneration = 0;
    size_t mLoadedTrackCount = 0;
    QMetaObject::Connection mReloadConnection;
};

} // namespace vorrata
