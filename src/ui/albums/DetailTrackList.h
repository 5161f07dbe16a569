#pragma once

#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "ui/browse/RowListController.h"
#include "ui/shell/RemovalModel.h"
#include "ui/shell/WindowContext.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/kit/NowPlayingScroll.h"
#include "ui/sharing/ShareLinkModel.h"

#include <QAbstractListModel>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryEditChain;
class LibraryModel;
class Player;

/** A run of the page list whose disc dividers are decided on its own songs. */
struct DetailGroup {
    size_t start = 0;
    /** The second line of a row whose song names no artist. */
    std::string fallbackArtist;
};

/** How a detail list walks to the playing row (a recording fake in tests). */
class DetailWalk {
public:
    virtual ~DetailWalk() = default;
    virtual void start(const NowPlayingScroll::Plan& plan, int from, int to, int count) = 0;
    virtual void cancel() = 0;
};

class DetailTrackList;

/** The rows of a detail list as its view draws them. */
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail list's rows come with its page.")

public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        NumberRole,
        TitleRole,
        SecondaryRole,
        ShowsSecondaryRole,
        DurationRole,
        DiscRole, // the divider above the row: its disc number, or 0 for none
        DiscPaddedRole,
        SelectedRole,
        PlayingRole,
        GroupRole,
    };

    explicit TrackListModel(DetailTrackList& list, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    friend class DetailTrackList;
    struct Row {
        int64_t disc = 0;
        bool discPadded = false;
        int group = 0;
        std::string secondary;
    };
    void rebuild();
    void marksChanged();

    DetailTrackList& mList;
    std::vector<Row> mRows;
};

/**
 * The song list of an album or artist page: the page list and its groups, the rows' selection
 * and keys (RowListController), a double click playing the page list with the page's context,
 * each row's menu, the sheets' requests, and the scroll to a new playing song that the list
 * holds (a jump, or a walk row by row; none after the list's own double click). Main thread.
 */
class DetailTrackList : public RowListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail list comes with its page.")
    Q_PROPERTY(TrackListModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY listChanged FINAL)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool showingBulkEdit READ showingBulkEdit WRITE setShowingBulkEdit NOTIFY
                   sheetsChanged FINAL)
    Q_PROPERTY(QString editingTrackId READ editingTrackId NOTIFY sheetsChanged FINAL)

public:
    enum class Page { Album, Artist };

    explicit DetailTrackList(Page page, QObject* parent = nullptr);
    ~DetailTrackList() override;

    void setLibrary(LibraryModel* library);
    /** The edit chain the menu's favourite goes through. */
    void setEdits(LibraryEditChain* edits);
    void setPlayer(Player* player);
    /** The window that opens pages and the sheets; none: the list shows its own sheets. */
    void setNavigator(WindowContext* navigator) { mNavigator = navigator; }
    void setRemoval(RemovalModel* removal) { mRemoval = removal; }
    void setShareLink(ShareLinkModel* shareLink) { mShareLink = shareLink; }
    void setContext(PlaybackContext context) { mContext = std::move(context); }
    /** Replaces the default walk (tests). */
    void setWalk(DetailWalk* walk) { mWalk = walk; }

    /**
     * The page list and its groups (one group from 0 for an album). `bulkOrder`, when given,
     * is the order the bulk edit lists songs in (the artist page's loaded order).
     */
    void setList(std::vector<Track> tracks, std::vector<DetailGroup> groups,
                 std::optional<std::vector<Track>> bulkOrder = std::nullopt);
    [[nodiscard]] const std::vector<Track>& tracks() const noexcept { return mTracks; }
    [[nodiscard]] const std::vector<DetailGroup>& groups() const noexcept { return mGroups; }
    [[nodiscard]] TrackListModel* rows() const noexcept { return mRows; }
    [[nodiscard]] int count() const noexcept { return static_cast<int>(mTracks.size()); }

    [[nodiscard]] int selectedCount() const noexcept {
        return static_cast<int>(selection().size());
    }

    // The row menu and the sheets.
    [[nodiscard]] std::vector<NeonMenuEntry> menuFor(int row);
    /** Opens the row's menu there; one opened by the keys (the menu key) is driven by them. */
    Q_INVOKABLE void openMenu(int row, QQuickItem* source, QPointF position, bool byKeys = false);
    /** The row's menu titles (separators "-"). */
    Q_INVOKABLE QStringList menuTitles(int row);
    /** Runs the menu entry titled `title` of row `row` (tests and keyboard). */
    Q_INVOKABLE bool triggerMenu(int row, const QString& title);
    [[nodiscard]] bool showingBulkEdit() const noexcept { return mShowingBulkEdit; }
    void setShowingBulkEdit(bool showing);
    [[nodiscard]] const std::optional<Track>& editingTrack() const noexcept { return mEditing; }
    [[nodiscard]] QString editingTrackId() const;
    Q_INVOKABLE void closeTrackInfo();

    // Now playing.
    /** The playing song changed from `previous` to `current`. */
    void followNowPlaying(const std::optional<Track>& previous,
                          const std::optional<Track>& current);

    [[nodiscard]] bool isPlaying(const std::string& id) const;

signals:
    void listChanged();
    void sheetsChanged();
    /** The view centres `row` at once. */
    void centerRowRequested(int row);

protected:
    [[nodiscard]] size_t shownCount() const override { return mTracks.size(); }
    [[nodiscard]] const std::string& shownId(size_t row) const override { return mTracks[row].id; }
    /** The bulk edit's order: the one given with the list, else the page list. */
    [[nodiscard]] const std::vector<Track>& selectionOrder() const override {
        return mBulkOrder ? *mBulkOrder : mTracks;
    }
    bool playFrom(int row) override;

private:
    class DefaultWalk;
    void currentTrackChanged();
    void showTrackInfo(const Track& track);

    Page mPage;
    std::vector<Track> mTracks;
    std::vector<DetailGroup> mGroups;
    std::optional<std::vector<Track>> mBulkOrder;
    PlaybackContext mContext = PlaybackContext::songs();
    bool mShowingBulkEdit = false;
    std::optional<Track> mEditing;

    QPointer<LibraryModel> mLibrary;
    QPointer<LibraryEditChain> mEdits;
    QPointer<Player> mPlayer;
    QPointer<WindowContext> mNavigator;
    QPointer<RemovalModel> mRemoval;
    QPointer<ShareLinkModel> mShareLink;
    QMetaObject::Connection mPlayerConnection;
    QMetaObject::Connection mFavoritesConnection;
    std::optional<Track> mLastTrack;

    std::unique_ptr<DefaultWalk> mDefaultWalk;
    DetailWalk* mWalk;
    TrackListModel* mRows;
};

} // namespace vorrata
