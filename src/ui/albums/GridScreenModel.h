#pragma once

#include "ui/library/LibraryModel.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "ui/library/FilterScope.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class LibraryModel;

/** Whether a search holds nothing but spaces (Zs) and tabs: the whole list shows. */
[[nodiscard]] bool isBlankGridSearch(std::string_view search);

/**
 * A browse screen's grid of library values: the library's list while the search is blank,
 * else the matches of a filter scope built off the GUI thread once per library reload (the
 * build started last is the one kept; until the first one ends a search finds nothing). The
 * header's count, the empty state (only once the library has loaded an empty list), the Find
 * command and the scroll to the top at each change of the search or Find. Main thread only.
 */
class GridScreenModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(LibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    Q_PROPERTY(bool searchExpanded READ searchExpanded WRITE setSearchExpanded NOTIFY
                   searchExpandedChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool showsCount READ showsCount NOTIFY searchExpandedChanged FINAL)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY emptyStateChanged FINAL)
    /** A search that matches nothing in a library that has something: "No matches" shows. */
    Q_PROPERTY(bool showsNoMatches READ showsNoMatches NOTIFY shownChanged FINAL)
    Q_PROPERTY(int findTick READ findTick NOTIFY findTickChanged FINAL)
    Q_PROPERTY(bool scopeReady READ scopeReady NOTIFY scopeChanged FINAL)

public:
    explicit GridScreenModel(QObject* parent = nullptr);
    ~GridScreenModel() override;

    [[nodiscard]] LibraryModel* library() const;
    void setLibrary(LibraryModel* library);
    [[nodiscard]] QString search() const { return mSearch; }
    void setSearch(const QString& search);
    [[nodiscard]] bool searchExpanded() const noexcept { return mSearchExpanded; }
    void setSearchExpanded(bool expanded);
    [[nodiscard]] int count() const { return rowCount(); }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool showsCount() const noexcept { return !mSearchExpanded; }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] bool showsNoMatches() const;
    [[nodiscard]] int findTick() const noexcept { return mFindTick; }
    /** A scope build has ended since the screen was made. */
    [[nodiscard]] bool scopeReady() const noexcept { return mScopeReady; }

    /** The Find command: opens the field and raises findTick (which scrolls to the top). */
    Q_INVOKABLE void activateSearch();
    /** The field's Escape, or its clear button on an empty text: empties the search and closes. */
    Q_INVOKABLE void closeSearch();

    /** Called on the build's worker thread with its generation before it builds (tests). */
    std::function<void(uint64_t)> beforeBuild;

signals:
    void libraryChanged();
    void searchChanged();
    void searchExpandedChanged();
    void shownChanged();
    void emptyStateChanged();
    void findTickChanged();
    void scopeChanged();
    /** The grid goes back to its first row. */
    void scrollToTopRequested();

protected:
    /** " album" or " artist". */
    [[nodiscard]] virtual std::string_view countNoun() const = 0;
    /** The library's list now (not the snapshot): the empty state follows the library. */
    [[nodiscard]] virtual size_t libraryCount() const = 0;
    /** Takes the library's list (GUI thread). */
    virtual void takeSnapshot() = 0;
    /** Starts a build of the scope over the snapshot; its end calls scopeStored. */
    virtual void startBuild(uint64_t generation) = 0;
    /** Recomputes the shown rows from the snapshot and scope. */
    virtual void refilter() = 0;
    /** Connects the library's list signal to reshowList. */
    virtual QMetaObject::Connection watchList(LibraryModel& library) = 0;

    /** A build's end: stored only while it is the build started last. */
    [[nodiscard]] bool isCurrentBuild(uint64_t generation) const noexcept {
        return generation == mGeneration;
    }
    void scopeStored();
    [[nodiscard]] LibraryModel* libraryModel() const;
    [[nodiscard]] std::string searchText() const { return mSearchUtf8; }

    /** The list or the search changed: the rows are recomputed and the model resets. */
    void reshow();
    /** The library's list changed without a reload. */
    void reshowList();

private:
    void rebuild();

    QPointer<LibraryModel> mLibrary;
    QString mSearch;
    std::string mSearchUtf8;
    bool mSearchExpanded = false;
    int mFindTick = 0;
    bool mScopeReady = false;
    bool mLastEmptyState = false;
    uint64_t mGeneration = 0;
    QMetaObject::Connection mTokenConnection;
    QMetaObject::Connection mListConnection;
    QMetaObject::Connection mLoadedConnection;
};

/** The part of a grid screen that depends on what it lists. */
template <typename T> class GridScreenOf : public GridScreenModel {
public:
    using Snapshot = typename FilterScope<T>::Snapshot;
    using ScopeMaker = FilterScope<T> (*)(Snapshot);

    GridScreenOf(ScopeMaker makeScope, QObject* parent)
        : GridScreenModel(parent), mMakeScope(makeScope),
          mSnapshot(std::make_shared<const std::vector<T>>()),
          mScope(std::make_shared<const FilterScope<T>>()) {}

    /** The value of a shown row. */
    [[nodiscard]] const T& at(int row) const {
        if (mBlank) {
            return (*mSnapshot)[static_cast<size_t>(row)];
        }
        return mScope->elements()[mPositions[static_cast<size_t>(row)]];
    }
    [[nodiscard]] int shownCount() const noexcept {
        return static_cast<int>(mBlank ? mSnapshot->size() : mPositions.size());
    }
    [[nodiscard]] const FilterScope<T>& scope() const noexcept { return *mScope; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shownCount();
    }

protected:
    virtual Snapshot currentList(LibraryModel& library) const = 0;

    size_t libraryCount() const override {
        LibraryModel* library = libraryModel();
        return library ? currentList(*library)->size() : 0;
    }

    void takeSnapshot() override {
        LibraryModel* library = libraryModel();
        mSnapshot = library ? currentList(*library) : std::make_shared<const std::vector<T>>();
    }

    void startBuild(uint64_t generation) override {
        Snapshot snapshot = mSnapshot;
        ScopeMaker make = mMakeScope;
        std::function<void(uint64_t)> hook = beforeBuild;
        auto future = QtConcurrent::run([snapshot, make, hook, generation] {
            if (hook) {
                hook(generation);
            }
            return std::make_shared<const FilterScope<T>>(make(snapshot));
        });
        // The watcher goes with the screen: a build that ends after it stores nothing.
        auto* watcher = new QFutureWatcher<std::shared_ptr<const FilterScope<T>>>(this);
        QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (!isCurrentBuild(generation)) {
                return;
            }
            mScope = watcher->result();
            scopeStored();
        });
        watcher->setFuture(future);
    }

    void refilter() override {
        mBlank = isBlankGridSearch(searchText());
        mPositions = mBlank ? std::vector<uint32_t>() : mScope->matches(searchText());
    }

private:
    ScopeMaker mMakeScope;
    Snapshot mSnapshot;
    std::shared_ptr<const FilterScope<T>> mScope;
    bool mBlank = true;
    std::vector<uint32_t> mPositions;
};

/** The albums screen's grid: every album, each row an `album` (albumValue). */
class AlbumsScreenModel : public GridScreenOf<Album> {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AlbumsScreenModel(QObject* parent = nullptr);
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

protected:
    std::string_view countNoun() const override { return " album"; }
    Snapshot currentList(LibraryModel& library) const override;
    QMetaObject::Connection watchList(LibraryModel& library) override;
};

/** The artists screen's grid: every artist, each row an `artist` (artistValue). */
class ArtistsScreenModel : public GridScreenOf<Artist> {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ArtistsScreenModel(QObject* parent = nullptr);
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

protected:
    std::string_view countNoun() const override { return " artist"; }
    Snapshot currentList(LibraryModel& library) const override;
    QMetaObject::Connection watchList(LibraryModel& library) override;
};

} // namespace vorrata
