/*
 * Ties a search overlay to the library, the player and the window. load() copies the library's
 * lists, has a worker thread build the search data and installs the result in the model on this
 * object's thread. While active, an application-wide filter sends the overlay's keys to handleKey
 * and on to the router, unless somethingAbove() says they belong elsewhere. The router exists only
 * while a player is set and is rebuilt when the player or window changes. Setting a library does
 * not load it; that takes a call to load() or a later reload.
 */
#include "ui/search/SearchOverlayController.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "playback/Player.h"
#include "ui/shell/AlbumInfoModel.h"
#include "ui/shell/RemovalModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/search/SearchKeyFilter.h"
#include "ui/search/SearchModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace vorrata {

SearchOverlayController::SearchOverlayController(QObject* parent)
    : QObject(parent), mModel(new SearchModel(this)), mBuilder(&readAndBuild) {
    // showsResults() and showsNoMatches() are worked out from the query, page stack, rows and
    // ready state, so a change in any of the four has to announce the view as changed.
    auto changed = [this] { emit viewChanged(); };
    connect(mModel, &SearchModel::queryChanged, this, changed);
    connect(mModel, &SearchModel::stackChanged, this, changed);
    connect(mModel, &SearchModel::rowsChanged, this, changed);
    connect(mModel, &SearchModel::readyChanged, this, changed);
}

SearchOverlayController::~SearchOverlayController() {
    // The filter's callbacks use this object's members. As a child it would otherwise be deleted
    // only by the QObject base, after those members are gone.
    setActive(false);
}

QObject* SearchOverlayController::windowObject() const {
    return mWindow.data();
}
QObject* SearchOverlayController::menuObject() const {
    return mMenu.data();
}
void SearchOverlayController::setWindowObject(QObject* object) {
    // An object of another type casts to null and so clears the window.
    setWindow(qobject_cast<WindowContext*>(object));
}
void SearchOverlayController::setMenuObject(QObject* object) {
    setMenu(qobject_cast<NeonContextMenuModel*>(object));
}

void SearchOverlayController::setLibrary(LibraryModel* library) {
    if (library == mLibrary) {
        return;
    }
    // Stops reloads of the former library from starting loads here. The data already in the model
    // stays until the next load ends.
    disconnect(mReloadConnection);
    mLibrary = library;
    if (library != nullptr) {
        mReloadConnection = connect(library, &LibraryModel::reloadTokenChanged, this,
                                    &SearchOverlayController::libraryReloaded);
    }
    emit libraryChanged();
}

void SearchOverlayController::setPlayer(Player* player) {
    if (player == mPlayer) {
        return;
    }
    mPlayer = player;
    makeRouter();
    emit playerChanged();
}

void SearchOverlayController::setWindow(WindowContext* window) {
    if (window == mWindow) {
        return;
    }
    mWindow = window;
    makeRouter();
    emit windowChanged();
}

void SearchOverlayController::setMenu(NeonContextMenuModel* menu) {
    if (menu == mMenu) {
        return;
    }
    mMenu = menu;
    emit menuChanged();
}

void SearchOverlayController::setView(QQuickItem* view) {
    if (view == mView) {
        return;
    }
    mView = view;
    emit viewItemChanged();
}

void SearchOverlayController::setBuilder(Builder builder) {
    mBuilder = std::move(builder);
}

void SearchOverlayController::setYields(std::function<bool()> yields) {
    mYields = std::move(yields);
}

void SearchOverlayController::makeRouter() {
    // The router holds a reference to the player and the window's share model, so it cannot be
    // updated in place. Without a window it gets a null share model and its menus stay empty.
    mRouter.reset();
    if (mPlayer.isNull()) {
        return;
    }
    SearchKeyRouter::Callbacks callbacks;
    callbacks.close = [this] { emit closeRequested(); };
    callbacks.openAlbum = [this](const Album& a) { emit openAlbum(QString::fromStdString(a.id)); };
    callbacks.openArtist = [this](const Artist& a) {
        emit openArtist(QString::fromStdString(a.id));
    };
    callbacks.openPlaylist = [this](const Playlist& p) {
        emit openPlaylist(QString::fromStdString(p.id));
    };
    mRouter.emplace(*mModel, *mPlayer, mWindow ? mWindow->shareLink() : nullptr,
                    std::move(callbacks));
}

bool SearchOverlayController::keysGoElsewhere() const {
    if (mView.isNull()) {
        return false;
    }
    // A hidden overlay (its page covered, the browse column gone in mini mode) has no keys.
    if (!mView->isVisible()) {
        return true;
    }
    // A field the person clicked into outside the overlay takes its own Return, Escape and
    // arrows; other focus (a button clicked meanwhile) leaves the keys with the overlay.
    auto* focus = qobject_cast<QQuickItem*>(QGuiApplication::focusObject());
    if (focus == nullptr || focus == mView || mView->isAncestorOf(focus)) {
        return false;
    }
    // Compared by class name because Qt keeps these two types in private headers. Types derived
    // from them, such as the text fields of Qt Quick Controls, match as well.
    return focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit");
}

bool SearchOverlayController::somethingAbove() const {
    if (mYields && mYields()) {
        return true;
    }
    if (keysGoElsewhere()) {
        return true;
    }
    if (mMenu && mMenu->isPresented() && mMenu->isDrawn()) {
        return true;
    }
    if (mWindow) {
        if (mWindow->isCardShown() || mWindow->removal()->hasPending() ||
            mWindow->albumInfo()->hasPending()) {
            return true;
        }
        // The share card comes up a turn after the request; the keys are its already.
        if (mWindow->shareLink()->hasPending()) {
            return true;
        }
    }
    return false;
}

void SearchOverlayController::setActive(bool active) {
    // The filter's existence is the active state, so a repeated call neither installs a second
    // filter nor signals again.
    if (active == (mFilter != nullptr)) {
        return;
    }
    if (active) {
        mFilter = new SearchKeyFilter(
            [this](int key, bool shift, bool ctrl) { return handleKey(key, shift, ctrl); },
            [this] { return somethingAbove(); }, this);
        QCoreApplication::instance()->installEventFilter(mFilter);
    } else {
        QCoreApplication::instance()->removeEventFilter(mFilter);
        delete mFilter;
        mFilter = nullptr;
    }
    emit activeChanged();
}

bool SearchOverlayController::showsResults() const {
    // An open page counts even when the query is blank; at the top level a query of only spaces
    // and tabs shows no results.
    return !mModel->stack().empty() || !trimSpacesAndTabs(mModel->query()).empty();
}

bool SearchOverlayController::showsNoMatches() const {
    // Before the first data arrives, an empty list means still loading, not that nothing matches.
    return showsResults() && mModel->ready() && mModel->rows().empty();
}

QString SearchOverlayController::noMatchesText() const {
    return QStringLiteral("No matches for \u201C") + mModel->queryText() + QStringLiteral("\u201D");
}

QRectF SearchOverlayController::spotlightGeometry(double width, double height) {
    // At 1000 by 800 the panel is 620 wide at x 190, y 88, and 496 high. At width 500 the margins
    // win: 452 wide at x 24. Below 48 the width stops at zero instead of going negative.
    const double panelWidth = std::max(0.0, std::min(620.0, width - 48.0));
    return {(width - panelWidth) / 2.0, 0.11 * height, panelWidth, 0.62 * height};
}

int SearchOverlayController::rowToCenter() const {
    const int64_t s = mModel->selection();
    return s >= 0 && s < static_cast<int64_t>(mModel->rows().size()) ? static_cast<int>(s) : -1;
}

bool SearchOverlayController::handleKey(int key, bool shift, bool ctrl) {
    // Without a player the overlay's keys do nothing but are still reported as used.
    if (!mRouter) {
        return SearchKeyRouter::usesKey(key);
    }
    return mRouter->handleKey(key, shift, ctrl);
}

void SearchOverlayController::activateRow(int index) {
    if (!mRouter || index < 0 || static_cast<size_t>(index) >= mModel->rows().size()) {
        return;
    }
    // Copied because the action may lead to the rows being replaced while activate() still reads
    // this one.
    const SearchRow row = mModel->rows()[static_cast<size_t>(index)];
    mRouter->activate(row, false, false);
}

bool SearchOverlayController::presentMenu(int index, QPointF anchor) {
    if (!mRouter || mMenu.isNull() || index < 0 ||
        static_cast<size_t>(index) >= mModel->rows().size()) {
        return false;
    }
    std::vector<NeonMenuEntry> entries =
        mRouter->menuEntries(mModel->rows()[static_cast<size_t>(index)]);
    if (entries.empty()) {
        return false;
    }
    mMenu->present(std::move(entries), anchor);
    return true;
}

// Runs on a worker thread, so it works from its input alone and touches no member of the
// controller. Without a reader no playlist songs are read.
std::shared_ptr<const SearchData> SearchOverlayController::readAndBuild(LoadInput input) {
    SearchData::PlaylistSongs songs;
    if (input.reader) {
        for (const Playlist& playlist : input.playlists) {
            try {
                songs[playlist.id] = LibraryModel::playlistSongs(*input.reader, playlist.id);
            } catch (const std::exception&) {
                // Its page stays empty; the others still load.
                logCaught("SearchOverlayController",
                          "reading the songs of playlist " + playlist.id + " failed");
            }
        }
    }
    return SearchData::build(std::move(input.albums), std::move(input.artists),
                             std::move(input.tracks), std::move(input.playlists), std::move(songs));
}

void SearchOverlayController::load() {
    LoadInput input;
    if (mLibrary) {
        input = LoadInput{mLibrary->albums(), mLibrary->artists(), mLibrary->tracks(),
                          mLibrary->playlists(), mLibrary->reader()};
    }
    // Read before the input is moved into the task below; libraryReloaded() compares against it.
    mLoadedTrackCount = input.tracks.size();
    // If load 2 ends before load 1, its data is installed, and load 1 then finds 1 where the
    // counter says 2 and is dropped.
    const uint64_t generation = ++mGeneration;
    Builder builder = mBuilder;
    using Result = std::shared_ptr<const SearchData>;
    QFuture<Result> future = QtConcurrent::run(
        [builder, input = std::move(input)]() mutable { return builder(std::move(input)); });
    // The watcher belongs to this controller: a build that ends after the overlay closed
    // calls no one, and only the newest started load may install its data.
    auto* watcher = new QFutureWatcher<Result>(this);
    // Connected before setFuture() so that a build that ends at once is not missed. The watcher is
    // deleted later because this runs inside its own signal.
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != mGeneration) {
            return;
        }
        mModel->setData(watcher->result());
        emit loaded();
    });
    watcher->setFuture(future);
}

void SearchOverlayController::libraryReloaded() {
    // Only the number of tracks decides: going from 120 to 121 rebuilds, while a reload that
    // leaves 120 keeps the present data.
    if (mLibrary && mLibrary->tracks().size() != mLoadedTrackCount) {
        load();
    }
}

} // namespace vorrata
