#pragma once

#include "ui/library/LibraryEditChain.h"

#include "playback/Player.h"

#include "ui/library/LibraryModel.h"

#include "ui/browse/NowPlayingFrameModel.h"
#include "ui/browse/SongListController.h"

#include "ui/shell/WindowContext.h"

#include "ui/kit/NeonMenuEntry.h"

#include <QAbstractListModel>
#include <QQuickItem>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace vorrata {

class LibraryModel;
class Player;

/**
 * The song list for the views: one row per displayed song, over a SongListController fed
 * from the library model (the whole library, or a playlist's songs given by its page) and
 * playing through the player. Selection and favourite changes only touch the rows they
 * concern; the rows are reset only when the order shown changes. Main thread only.
 */
class SongListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(LibraryEditChain* edits READ edits WRITE setEdits NOTIFY editsChanged FINAL)
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    /** The window the rows' menus open pages and sheets through; none: those entries do
     *  nothing. */
    Q_PROPERTY(vorrata::WindowContext* navigator MEMBER mNavigator NOTIFY navigatorChanged FINAL)
    /** "songs" for the whole library, else the playlist id whose songs `setPlaylistTracks` gives.
     */
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(bool sortable READ sortable WRITE setSortable NOTIFY sortChanged FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    /** Whether the list's search field is open: by its button or Find, closed by closeSearch. */
    Q_PROPERTY(bool searchExpanded READ searchExpanded WRITE setSearchExpanded NOTIFY
                   searchExpandedChanged FINAL)
    Q_PROPERTY(int sortColumn READ sortColumn NOTIFY sortChanged FINAL)
    Q_PROPERTY(bool ascending READ ascending NOTIFY sortChanged FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY displayedChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY displayedChanged FINAL)
    /** No input tracks at all (not: a search found nothing). */
    Q_PROPERTY(bool libraryEmpty READ libraryEmpty NOTIFY displayedChanged FINAL)
    Q_PROPERTY(QString listToken READ listToken NOTIFY displayedChanged FINAL)
    Q_PROPERTY(int playingRow READ playingRow NOTIFY playingRowChanged FINAL)
    /** The row the keys move from (the last clicked or moved to); -1 for none. */
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged FINAL)
    Q_PROPERTY(bool reorderable READ reorderable WRITE setReorderable NOTIFY sortChanged FINAL)
    Q_PROPERTY(QString dragId READ dragId NOTIFY dragChanged FINAL)
    Q_PROPERTY(int dropIndex READ dropIndex NOTIFY dragChanged FINAL)
    /** The now-playing frame the list's walk moves; its layers draw it over the rows. */
    Q_PROPERTY(vorrata::NowPlayingFrameModel* frame READ frame CONSTANT FINAL)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        AlbumRole,
        DurationRole,
        ArtPathRole,
        SelectedRole,
        FavoriteRole,
        /** The row is a change the file has not taken yet (a playlist's unsaved add). */
        UnsavedRole,
    };
    Q_ENUM(Role)

    explicit SongListModel(QObject* parent = nullptr);
    /** With the list's collaborators given directly (tests). */
    SongListModel(SongListController::Hooks hooks, bool sortable, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] LibraryEditChain* edits() const;
    void setEdits(LibraryEditChain* edits);
    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    [[nodiscard]] QString source() const { return mSource; }
    void setSource(const QString& source);
    [[nodiscard]] bool sortable() const noexcept { return mSortable; }
    void setSortable(bool sortable);
    [[nodiscard]] QString search() const;
    void setSearch(const QString& search);
    [[nodiscard]] bool searchExpanded() const noexcept { return mSearchExpanded; }
    void setSearchExpanded(bool expanded);
    [[nodiscard]] int sortColumn() const noexcept { return static_cast<int>(mList->sort()); }
    [[nodiscard]] bool ascending() const noexcept { return mList->ascending(); }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] int count() const noexcept { return static_cast<int>(mList->displayed().size()); }
    [[nodiscard]] bool libraryEmpty() const noexcept { return mList->tracks().empty(); }
    [[nodiscard]] QString listToken() const;
    [[nodiscard]] int playingRow() const noexcept { return mPlayingRow; }
    [[nodiscard]] int currentRow() const { return mList->currentRow(); }
    [[nodiscard]] bool reorderable() const noexcept { return mList->reorderable(); }
    /** A reorderable list reports each drop through `reordered`. */
    void setReorderable(bool reorderable);
    [[nodiscard]] QString dragId() const;
    [[nodiscard]] int dropIndex() const;

    [[nodiscard]] SongListController& controller() noexcept { return *mList; }
    [[nodiscard]] NowPlayingFrameModel* frame() noexcept { return &mFrame; }

    /** The tracks to show (a playlist page's read, a test's list). */
    void setTracks(std::vector<Track> tracks);
    /** The songs of the rows to mark as not saved yet; none by default. */
    void setUnsavedIds(std::unordered_set<std::string> ids);

    /**
     * The tracks given as maps with "id", "title", "artist", "album", "durationMs" and
     * "artPath" (galleries and view tests; screens feed the list from the library).
     */
    Q_INVOKABLE void setTrackMaps(const QVariantList& tracks);
    Q_INVOKABLE void tapSortHeader(int column);
    /** Opens the row's menu at `position` of `source` in the window's neon menu; one opened by
     *  the keys (the menu key) is driven by them. */
    Q_INVOKABLE void openMenu(int row, QQuickItem* source, QPointF position, bool byKeys = false);
    /** The row's menu titles (separators "-"), as openMenu would show them. */
    Q_INVOKABLE QStringList menuTitles(int row);
    /** kind: 0 single, 1 double, 2 command (Ctrl), 3 shift. */
    Q_INVOKABLE void click(int kind, int row);
    Q_INVOKABLE void artClick(int row);
    /**
     * A key pressed on the list, `pageRows` rows showing (RowKeys): true when it is one of the
     * list's keys, which then goes no further. The menu key asks for the current row's menu
     * through menuRequested.
     */
    Q_INVOKABLE bool pressKey(int key, int modifiers, int pageRows);
    /** Return in the list's search: plays the list from its first match. */
    Q_INVOKABLE void playFirst();
    Q_INVOKABLE void shuffleAll();
    /** The window's Find reached this list: the search opens, the now-playing walk stops and
     *  row 0 goes up. */
    Q_INVOKABLE void find();
    /** The search field's Escape, or its clear button on an empty text: empties the search and
     *  closes the field. */
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void beginDrag(const QString& songId);
    Q_INVOKABLE void enterDrop(int index);
    /** Drop target `area` offers position `index` (SongListController::offerDrop). */
    Q_INVOKABLE void offerDrop(int area, int index);
    Q_INVOKABLE void exitDrop(int area);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE bool acceptsDrop(const QString& text) const;
    Q_INVOKABLE bool drop(int index, const QString& text);
    /** The drop position a pointer `y` into row `row` means (songRowDropIndex). */
    Q_INVOKABLE static int rowDropIndex(int row, double y, double height, double gapAbove);
    /** The list's scroll geometry, at each change (the walk starts from it). */
    Q_INVOKABLE void recordScroll(double offset, double maxOffset, double viewportHeight);
    /** The column widths (title, album) for a list `width` wide. */
    Q_INVOKABLE static QVariantList columnWidths(double width);
    /** The open search bar's width in the controls row (openSearchWidth). */
    Q_INVOKABLE static double searchWidth(double rowWidth, double titleWidth);

signals:
    void libraryChanged();
    void editsChanged();
    void navigatorChanged();
    void playerChanged();
    void sourceChanged();
    void sortChanged();
    void searchChanged();
    void searchExpandedChanged();
    void displayedChanged();
    void playingRowChanged();
    void currentRowChanged();
    /** The menu key: the view opens the row's menu (openMenu) where the row is drawn. */
    void menuRequested(int row);
    void dragChanged();
    void scrollToTopRequested();
    void centerRowRequested(int row);
    /** The walk puts the list's content at `offset`. */
    void contentOffsetRequested(double offset);
    /** A play started from this list: from `start`, or at random for Shuffle All. */
    void playStarted(int start, bool randomStart);
    /** The order after a drop, for the page's owner. */
    void reordered(const QStringList& songIds);

private:
    void makeList(SongListController::Hooks hooks);
    void reloadTracks();
    void onDisplayedChanged();
    void onSelectionChanged();
    void updatePlayingRow();
    [[nodiscard]] SongListController::Hooks playerHooks();
    [[nodiscard]] std::vector<NeonMenuEntry> menuFor(int row);

    // Moves the view for the walk through the model's signals.
    class ViewMover final : public WalkList {
    public:
        explicit ViewMover(SongListModel& model) : mModel(model) {}
        void setContentOffset(double offset) override {
            emit mModel.contentOffsetRequested(offset);
        }
        void centerRow(int row) override { emit mModel.centerRowRequested(row); }

    private:
        SongListModel& mModel;
    };

    ViewMover mMover{*this};
    NowPlayingFrameModel mFrame;
    std::unique_ptr<SongListController> mList;
    QPointer<LibraryModel> mLibrary;
    QPointer<LibraryEditChain> mEdits;
    QPointer<Player> mPlayer;
    QPointer<WindowContext> mNavigator;
    QString mSource = QStringLiteral("songs");
    bool mSortable = true;
    bool mSearchExpanded = false;
    bool mOwnHooks = true;
    bool mReorderable = false;
    // The rows as the views last saw them, kept to tell a new order from new values; mRows is
    // what rowCount and data read, changed a run at a time while the rows move to a new list.
    DisplayedTracks mShown;
    std::vector<const Track*> mRows;
    std::unordered_set<std::string> mUnsaved;
    std::vector<bool> mShownSelected;
    int mPlayingRow = -1;
    std::optional<Track> mCurrent;
    QMetaObject::Connection mTracksConnection;
    QMetaObject::Connection mFavoritesConnection;
    QMetaObject::Connection mCurrentConnection;
};

} // namespace vorrata
