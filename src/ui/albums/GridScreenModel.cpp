/*
 * Feeds a searchable grid from a snapshot of the library's list and a filter scope built on a
 * worker thread. A library reload takes a new snapshot and starts a build, a plain list change
 * takes only the snapshot, and a new search takes neither. All three end in reshow, which
 * recomputes the rows inside a model reset. The album and artist screens add the list, the change
 * signal and the value of a row.
 */
#include "ui/albums/GridScreenModel.h"

#include "ui/library/LibraryValues.h"
#include "ui/library/LibraryModel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vorrata {

// Steps by code point, not byte. An empty text is blank, as are a space, a tab and a no-break
// space (Zs), while a line feed is a control character and is not. Malformed UTF-8 gives a
// negative c, which counts as text and is caught before u_charType sees it.
bool isBlankGridSearch(std::string_view search) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(search.data());
    const auto length = static_cast<int32_t>(search.size());
    int32_t at = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c != '\t' && (c < 0 || u_charType(c) != U_SPACE_SEPARATOR)) {
            return false;
        }
    }
    return true;
}

GridScreenModel::GridScreenModel(QObject* parent) : QAbstractListModel(parent) {}

GridScreenModel::~GridScreenModel() = default;

LibraryModel* GridScreenModel::libraryModel() const {
    return mLibrary.data();
}

LibraryModel* GridScreenModel::library() const {
    return mLibrary.data();
}

void GridScreenModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    disconnect(mTokenConnection);
    disconnect(mListConnection);
    disconnect(mLoadedConnection);
    mLibrary = model;
    if (mLibrary) {
        mTokenConnection =
            connect(mLibrary, &LibraryModel::reloadTokenChanged, this, &GridScreenModel::rebuild);
        mListConnection = watchList(*mLibrary);
        // An empty library can finish loading without any change to its list, so the empty state
        // is checked on this signal too.
        mLoadedConnection = connect(mLibrary, &LibraryModel::hasLoadedChanged, this, [this] {
            if (showsEmptyState() != mLastEmptyState) {
                mLastEmptyState = showsEmptyState();
                emit emptyStateChanged();
            }
        });
    }
    emit libraryChanged();
    rebuild();
}

void GridScreenModel::setSearch(const QString& search) {
    if (search == mSearch) {
        return;
    }
    mSearch = search;
    // Must be set before reshow, since refilter reads the UTF-8 copy.
    mSearchUtf8 = search.toStdString();
    emit searchChanged();
    reshow();
    emit scrollToTopRequested();
}

void GridScreenModel::setSearchExpanded(bool expanded) {
    if (expanded == mSearchExpanded) {
        return;
    }
    mSearchExpanded = expanded;
    emit searchExpandedChanged();
}

// The noun brings its own leading space: 1 gives "1 album", 0 gives "0 albums".
QString GridScreenModel::countText() const {
    const int n = count();
    QString text = QString::number(n);
    const std::string_view noun = countNoun();
    text += QString::fromUtf8(noun.data(), static_cast<qsizetype>(noun.size()));
    if (n != 1) {
        text += QLatin1Char('s');
    }
    return text;
}

bool GridScreenModel::showsEmptyState() const {
    return mLibrary && mLibrary->hasLoaded() && libraryCount() == 0;
}

bool GridScreenModel::showsNoMatches() const {
    // Until the first build ends the scope is empty, so zero rows wouldn't yet mean that nothing
    // matches.
    return mScopeReady && !mSearch.trimmed().isEmpty() && count() == 0 && !showsEmptyState() &&
           libraryCount() > 0;
}

void GridScreenModel::activateSearch() {
    setSearchExpanded(true);
    // Rises at each call, so Find is signalled again even when the field is already open.
    ++mFindTick;
    emit findTickChanged();
    emit scrollToTopRequested();
}

void GridScreenModel::closeSearch() {
    setSearch(QString());
    setSearchExpanded(false);
}

// The snapshot comes first because the build copies it. Raising the generation outdates running
// builds: if 4 is still running when 5 starts, the result of 4 is dropped. A blank search shows
// the new list at once; any other uses the old scope until scopeStored.
void GridScreenModel::rebuild() {
    takeSnapshot();
    startBuild(++mGeneration);
    reshow();
}

void GridScreenModel::reshowList() {
    takeSnapshot();
    reshow();
}

void GridScreenModel::scopeStored() {
    // Set before reshow, whose shownChanged makes listeners read showsNoMatches.
    mScopeReady = true;
    reshow();
    emit scopeChanged();
}

void GridScreenModel::reshow() {
    beginResetModel();
    // Changes the row count, so it has to stay between the begin and end of the reset.
    refilter();
    endResetModel();
    emit shownChanged();
    if (showsEmptyState() != mLastEmptyState) {
        mLastEmptyState = showsEmptyState();
        emit emptyStateChanged();
    }
}

AlbumsScreenModel::AlbumsScreenModel(QObject* parent)
    : GridScreenOf<Album>(&albumFilterScope, parent) {}

// With a blank search, row n is the snapshot's element n. Otherwise it goes through the matches:
// with positions 2 and 5, row 1 shows the scope's element 5.
QVariant AlbumsScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownCount() || role != Qt::UserRole) {
        return {};
    }
    return QVariant::fromValue(AlbumValue(at(index.row())));
}

QHash<int, QByteArray> AlbumsScreenModel::roleNames() const {
    return {{Qt::UserRole, "album"}};
}

AlbumsScreenModel::Snapshot AlbumsScreenModel::currentList(LibraryModel& library) const {
    return library.sharedAlbums();
}

// setLibrary keeps the returned connection, to cut it when the library is replaced.
QMetaObject::Connection AlbumsScreenModel::watchList(LibraryModel& library) {
    return connect(&library, &LibraryModel::albumsChanged, this, [this] { reshowList(); });
}

ArtistsScreenModel::ArtistsScreenModel(QObject* parent)
    : GridScreenOf<Artist>(&artistFilterScope, parent) {}

QVariant ArtistsScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownCount() || role != Qt::UserRole) {
        return {};
    }
    return QVariant::fromValue(ArtistValue(at(index.row())));
}

QHash<int, QByteArray> ArtistsScreenModel::roleNames() const {
    return {{Qt::UserRole, "artist"}};
}

ArtistsScreenModel::Snapshot ArtistsScreenModel::currentList(LibraryModel& library) const {
    return library.sharedArtists();
}

// Listens to the artists' signal alone, so a change to the albums doesn't reset this grid.
QMetaObject::Connection ArtistsScreenModel::watchList(LibraryModel& library) {
    return connect(&library, &LibraryModel::artistsChanged, this, [this] { reshowList(); });
}

} // namespace vorrata
