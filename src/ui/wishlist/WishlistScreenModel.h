#pragma once

#include "ui/library/LibraryWishlist.h"

#include "base/Liveness.h"
#include "database/WishlistAddOutcome.h"
#include "database/WishlistItem.h"
#include "library/SongSearchResult.h"
#include "library/Track.h"
#include "sharing/WishlistSearch.h"
#include "ui/wishlist/SongPreview.h"
#include "ui/wishlist/WishlistOutlets.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class LibraryModel;

/**
 * The wishlist screen: the wished songs filtered by the field and sorted by date added, the
 * catalogue search run from the same field on Return, and adds from its results. One flat
 * list of rows (section headings, status lines, the search spinner, result rows and wishlist
 * rows) that a lazy list view draws as it is.
 *
 * The folded title and artist of every wished song are kept per wishlist change, so a
 * keystroke folds only the query. The library's two key sets are built off the GUI thread at
 * each library reload; only the run started last may store its sets. Main thread only.
 */
class WishlistScreenModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LibraryWishlist* wishlist READ wishlist WRITE setWishlist NOTIFY wishlistChanged FINAL)
    /** Where the buy buttons and previews go; none opens nothing and plays no preview. */
    Q_PROPERTY(WishlistOutlets* outlets READ outlets WRITE setOutlets NOTIFY outletsChanged FINAL)
    /** The field's text, untrimmed. */
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY newestFirstChanged
                   FINAL)
    /** "Newest" or "Oldest". */
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY newestFirstChanged FINAL)
    Q_PROPERTY(bool searchExpanded READ searchExpanded WRITE setSearchExpanded NOTIFY
                   searchExpandedChanged FINAL)
    Q_PROPERTY(SearchState searchState READ searchState NOTIFY searchStateChanged FINAL)
    /** No wished song shows and the trimmed query is empty. */
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY rowsChanged FINAL)

public:
    enum class SearchState { Idle, Searching, Done, Busy, Failed };
    Q_ENUM(SearchState)

    enum class RowKind { Heading, Status, Spinner, Result, Item };
    Q_ENUM(RowKind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        /** Item id, result address, or a fixed name for the other rows. */
        KeyRole,
        /** A heading's or status line's text. */
        TextRole,
        TitleRole,
        ArtistRole,
        /** Results: "artist · album", or the artist alone when there is no album. */
        DetailRole,
        ArtUrlRole,
        /** Results: "add", "inLibrary" or "onWishlist". */
        StateRole,
        AddingRole,
        OwnedRole,
        DateRole,
        SourceRole,
        /**
         * Results: the clip address is an outside address. Wished songs: true, their clip is
         * looked up in the catalogue when asked for.
         */
        HasPreviewRole,
        /** The item's id, or the result's address. */
        IdRole,
        /** "idle", "loading" or "playing", this row's preview. */
        PreviewStateRole,
        /** Results: the Add button shows (not while adding, and only for an addable song). */
        CanAddRole,
        /** Results: the status line's symbol, or empty when the row shows no status line. */
        StatusIconRole,
        /** Results: "In your library" or "On your wishlist", or empty with no status line. */
        StatusTextRole,
    };

    /** What the screen reads of the library and how it changes it (the library model's, or a test's). */
    struct Source {
        std::function<const std::vector<WishlistItem>&()> wishlist;
        std::function<std::shared_ptr<const std::vector<Track>>()> tracks;
        /** May be empty: the search then fails. Throws WishlistRemoteClient::SearchError. */
        std::function<QCoro::Task<std::vector<SongSearchResult>>(std::string)> search;
        std::function<QCoro::Task<WishlistAddOutcome>(SongSearchResult)> add;
        std::function<void(std::string)> remove;
    };

    struct KeySets {
        WishlistSearch::KeySet titleArtist;
        WishlistSearch::KeySet release;
    };

    explicit WishlistScreenModel(QObject* parent = nullptr);
    ~WishlistScreenModel() override;

    [[nodiscard]] LibraryWishlist* wishlist() const;
    void setWishlist(LibraryWishlist* wishlist);
    [[nodiscard]] WishlistOutlets* outlets() const;
    /** Takes the buy buttons and previews of `outlets` (may be null), which it follows. */
    void setOutlets(WishlistOutlets* outlets);
    /** Reads and changes through `source`; call wishlistUpdated and libraryReloaded on changes. */
    void useSource(Source source);

    [[nodiscard]] QString query() const { return mQuery; }
    void setQuery(const QString& query);
    [[nodiscard]] bool newestFirst() const noexcept { return mNewestFirst; }
    void setNewestFirst(bool newestFirst);
    [[nodiscard]] QString sortLabel() const;
    [[nodiscard]] bool searchExpanded() const noexcept { return mSearchExpanded; }
    void setSearchExpanded(bool expanded);
    [[nodiscard]] SearchState searchState() const noexcept { return mSearchState; }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] const std::string& searchedQuery() const noexcept { return mSearchedQuery; }
    [[nodiscard]] const std::optional<std::string>& addMessage() const noexcept {
        return mAddMessage;
    }
    [[nodiscard]] const KeySets& keySets() const noexcept { return *mKeys; }
    /** The wished songs as shown: filtered by the trimmed, folded query and sorted stably. */
    [[nodiscard]] std::vector<const WishlistItem*> visibleItems() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] RowKind kindAt(int row) const;
    [[nodiscard]] QVariant valueAt(int row, Role role) const;

    /**
     * Wished songs given as maps of the item's fields (galleries and view tests); removes take
     * them out of this list, and there is no search or add.
     */
    Q_INVOKABLE void showItems(const QVariantList& items);

    /** Return in the field. */
    Q_INVOKABLE void submitSearch();
    /** The field's Escape, or its clear button on an empty text: empties the query and closes. */
    Q_INVOKABLE void closeSearch();
    /** A result row's Add; a second click while its add runs does nothing. */
    Q_INVOKABLE void addResult(const QString& appleUrl);
    /** A wishlist row's remove button: at once, without confirmation. */
    Q_INVOKABLE void removeItem(const QString& itemId);
    Q_INVOKABLE void toggleSort() { setNewestFirst(!mNewestFirst); }
    /** The buy buttons of a wishlist row. */
    Q_INVOKABLE void openArtistPlatform(const QString& itemId) const;
    Q_INVOKABLE void openStore(const QString& itemId) const;
    /** A result row's artwork: starts its preview, or stops it when it loads or plays. */
    Q_INVOKABLE void togglePreview(const QString& appleUrl);
    /** A wished song's artwork: starts its preview, or stops it when it loads or plays. */
    Q_INVOKABLE void toggleItemPreview(const QString& itemId);
    /** How far the playing preview has played, 0 to 1 (the ring's countdown). */
    Q_INVOKABLE double previewProgress() const;
    [[nodiscard]] SongPreview& preview() noexcept { return *mPreview; }

    /** The wishlist changed: refolds its texts and redraws. */
    void wishlistUpdated();
    /** The library was reloaded: starts a new key-set run. */
    void libraryReloaded();

    /** Both key sets of `tracks`. Any thread. */
    [[nodiscard]] static KeySets libraryKeys(const std::vector<Track>& tracks);
    /** "Jan 5, 2026" in `locale` and local time; empty outside the years 1 to 9999. */
    [[nodiscard]] static QString addedDateText(int64_t addedAtMs, const QLocale& locale = QLocale());
    /** "artist · album"; only an absent album is left out. */
    [[nodiscard]] static QString resultDetail(const SongSearchResult& result);

    /** Called on the pool thread at the start of each key-set run with its number (tests). */
    std::function<void(int64_t)> beforeKeys;

signals:
    void wishlistChanged();
    void outletsChanged();
    void queryChanged();
    void newestFirstChanged();
    void searchExpandedChanged();
    void searchStateChanged();
    void rowsChanged();
    /** A key-set run stored its sets. */
    void keysChanged();
    /** A key-set run ended, whether it stored its sets or a newer run overtook it. */
    void keyRunEnded();

private:
    struct Row {
        RowKind kind;
        QString text;
        /** Into mResults or the wishlist. */
        size_t index = 0;
        QString key;
    };
    struct Folded {
        std::string title;
        std::string artist;
    };

    const std::vector<WishlistItem>& listedItems() const;
    /** The outlets' previews; none without outlets. */
    [[nodiscard]] const WishlistOutlets::Previews* previews() const;
    /** Redraws what the previews decide and follows their main playback. */
    void takePreviews();
    const WishlistItem* findItem(const QString& itemId) const;
    void setSearchState(SearchState state);
    void clearSearch();
    void rebuildRows();
    std::vector<Row> buildRows() const;
    void rebuildKeys();
    QCoro::Task<> runKeys(int64_t generation, std::shared_ptr<const std::vector<Track>> tracks);
    QCoro::Task<> runSearch(std::string query);
    QCoro::Task<> runAdd(SongSearchResult result);
    [[nodiscard]] QVariant resultStatus(const SongSearchResult& result, Role role) const;

    QPointer<LibraryWishlist> mWishlist;
    std::vector<QMetaObject::Connection> mConnections;
    Source mSource;
    QString mQuery;
    bool mNewestFirst = true;
    bool mSearchExpanded = false;
    std::string mSearchedQuery;
    SearchState mSearchState = SearchState::Idle;
    std::vector<SongSearchResult> mResults;
    QPointer<WishlistOutlets> mOutlets;
    std::unique_ptr<SongPreview> mPreview;
    // The context of the connections to the main playback; replaced to drop them.
    std::unique_ptr<QObject> mMainWatch;
    std::unordered_set<std::string> mAdding;
    std::optional<std::string> mAddMessage;
    std::vector<Folded> mFolded;
    std::shared_ptr<const KeySets> mKeys = std::make_shared<const KeySets>();
    WishlistSearch::KeySet mWishlistKeys;
    int64_t mKeyGeneration = 0;
    std::vector<Row> mRows;
    std::vector<WishlistItem> mShownItems;
    QLocale mLocale;
    QThreadPool mPool;
    Liveness mLiveness;
};

} // namespace vorrata
