/*
 * Keeps what the window shows: one selected sidebar item, the stack of pages pushed over it, and
 * the root screen worked out from the selection and the library's state. Names and errors come
 * through the lookups in WindowLibrary, which are asked at the moment of need. Selecting empties
 * the page stack and then recomputes the screen; pushes and pops go through setPath, which signals
 * only real changes. The screen is not recomputed by itself when the library changes, so
 * libraryChanged has to be called then. Search and the cards keep their own state beside this and
 * signal when their combined answer flips.
 */
#include "ui/shell/WindowContext.h"

#include "base/Log.h"
#include "ui/library/LibraryModel.h"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vorrata {

// Builds lookups that hold a pointer to `library` and search its lists at each call, so they see
// later reloads. The library must therefore outlive the result and every copy of it.
WindowLibrary WindowLibrary::over(const LibraryModel& library) {
    const auto named = [](const auto& items, const std::string& id) -> std::optional<std::string> {
        for (const auto& item : items) {
            if (item.id == id) {
                return item.name;
            }
        }
        return std::nullopt;
    };
    // Gives a copy of the whole item, so the caller's value does not depend on the list staying as
    // it is. The `front()` sits inside decltype and is never run, so an empty list is fine and
    // yields nullopt.
    const auto byId = [](const auto& items, const std::string& id) {
        using Item = std::decay_t<decltype(items.front())>;
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const Item& item) { return item.id == id; });
        return found == items.end() ? std::nullopt : std::optional<Item>(*found);
    };
    const LibraryModel* model = &library;
    return {[model, named](const std::string& id) { return named(model->albums(), id); },
            [model, named](const std::string& id) { return named(model->artists(), id); },
            [model, named](const std::string& id) { return named(model->playlists(), id); },
            [model] { return model->loadError(); },
            [model, byId](const std::string& id) { return byId(model->albums(), id); },
            [model, byId](const std::string& id) { return byId(model->artists(), id); },
            [model, byId](const std::string& id) { return byId(model->tracks(), id); }};
}

namespace {

using Kind = SidebarItem::Kind;

constexpr const char* kComponent = "WindowContext";

constexpr std::array<std::pair<Kind, const char*>, 10> kKindNames{{
    {Kind::RecentlyPlayed, "recentlyPlayed"},
    {Kind::Artists, "artists"},
    {Kind::Albums, "albums"},
    {Kind::Songs, "songs"},
    {Kind::Wishlist, "wishlist"},
    {Kind::Settings, "settings"},
    {Kind::Playlist, "playlist"},
    {Kind::Archived, "archived"},
    {Kind::Devices, "devices"},
    {Kind::Device, "device"},
}};

} // namespace

// The id is mixed in only for kinds that carry one; for the others a leftover id does not alter
// the hash.
size_t SidebarItem::hash() const noexcept {
    size_t seed = std::hash<int>{}(static_cast<int>(kind));
    if (carriesId(kind)) {
        seed ^= std::hash<std::string>{}(id) + 0x9e3779b97f4a7c15U + (seed << 6) + (seed >> 2);
    }
    return seed;
}

// A kind missing from the table gets the first entry's name, "recentlyPlayed", so the result is
// never null.
const char* SidebarItem::kindName(Kind kind) noexcept {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) {
            return name;
        }
    }
    return kKindNames[0].second;
}

// The parameter has been moved from once mLibrary is set, so the later members copy their lookups
// from mLibrary. This needs mLibrary to be declared before them in the class, since members are
// initialised in declaration order.
WindowContext::WindowContext(WindowLibrary library, QObject* parent)
    : QObject(parent), mLibrary(std::move(library)), mAlbumInfo(mLibrary.album),
      mShareLink(ShareLookups{mLibrary.track, mLibrary.album, mLibrary.artist}) {
    // The share card follows the link model: it is up exactly while a link is pending, as of each
    // pendingChanged.
    connect(&mShareLink, &ShareLinkModel::pendingChanged, this,
            [this] { setShareCardShown(mShareLink.hasPending()); });
    updateScreen();
}

QString WindowContext::selectionId() const {
    return QString::fromStdString(mSelection.id);
}

QVariantList WindowContext::pathForView() const {
    QVariantList list;
    for (const auto& page : mPath) {
        const QString id = QString::fromStdString(page.id);
        QVariantMap properties;
        // Kinds for which idProperty gives null get an empty property map, so the page is not
        // handed an id it has no property for.
        if (const char* property = PushedPage::idProperty(page.kind)) {
            properties.insert(QLatin1String(property), id);
        }
        list.append(QVariantMap{{QStringLiteral("kind"), QVariant::fromValue(page.kind)},
                                {QStringLiteral("id"), id},
                                {QStringLiteral("title"), QString::fromStdString(page.title)},
                                // A string: the stack view takes a page's file as one.
                                {QStringLiteral("url"), PushedPage::url(page.kind).toString()},
                                {QStringLiteral("properties"), properties}});
    }
    return list;
}

bool WindowContext::isSpotlightOffered() const noexcept {
    return !mPath.empty() && PushedPage::offersSpotlight(mPath.back().kind);
}

void WindowContext::select(const SidebarItem& selection) {
    // The path is emptied even when the same item is selected again, which brings the user back to
    // its root. pathChanged is thus raised while mSelection still holds the old item.
    setPath({});
    const bool changed = !(selection == mSelection);
    mSelection = selection;
    if (!SidebarItem::carriesId(mSelection.kind)) {
        mSelection.id.clear();
    }
    if (changed) {
        emit selectionChanged();
    }
    updateScreen();
}

void WindowContext::select(Destination::Kind kind, const QString& id) {
    // The enum may hold a number that names no destination, so it is checked by value first; an
    // unknown one is logged and the selection stays.
    if (const auto known = Destination::fromValue(static_cast<int>(kind))) {
        select({*known, id.toStdString()});
    } else {
        log(kComponent, "no destination " + std::to_string(static_cast<int>(kind)) + " to select");
    }
}

// Pushes only pages whose title can be found: an id the library does not know, or a lookup that is
// not set, leaves `title` empty and the path untouched.
void WindowContext::push(BrowsePage page) {
    std::optional<std::string> title;
    switch (page.kind) {
    case BrowsePage::Kind::Album:
        title = mLibrary.albumTitle ? mLibrary.albumTitle(page.id) : std::nullopt;
        break;
    case BrowsePage::Kind::Artist:
        title = mLibrary.artistName ? mLibrary.artistName(page.id) : std::nullopt;
        break;
    case BrowsePage::Kind::Playlist:
        title = mLibrary.playlistName ? mLibrary.playlistName(page.id) : std::nullopt;
        break;
    case BrowsePage::Kind::AllPlaylists:
        // An empty string still counts as a title, so this page passes the check below, which
        // stops only nullopt.
        title = std::string();
        page.id.clear();
        break;
    }
    if (!title) {
        return;
    }
    page.title = std::move(*title);
    // Works on a copy because setPath compares the new path with mPath to decide whether to
    // signal.
    auto path = mPath;
    path.push_back(std::move(page));
    setPath(std::move(path));
}

void WindowContext::push(PushedPage::Kind kind, const QString& id) {
    if (const auto known = PushedPage::fromValue(static_cast<int>(kind))) {
        push({*known, id.toStdString(), {}});
    } else {
        log(kComponent, "no page " + std::to_string(static_cast<int>(kind)) + " to push");
    }
}

void WindowContext::pop() {
    if (mPath.empty()) {
        return;
    }
    auto path = mPath;
    path.pop_back();
    setPath(std::move(path));
}

void WindowContext::openAlbum(const QString& id) {
    push({BrowsePage::Kind::Album, id.toStdString(), {}});
}

// Repoints each pushed page of album `from` to `to`, at any depth. The pages are edited in place
// rather than through setPath, so pathChanged is not raised. A page keeps its old title when `to`
// is not found.
void WindowContext::followAlbum(const std::string& from, const std::string& to) {
    const auto title = mLibrary.albumTitle ? mLibrary.albumTitle(to) : std::nullopt;
    for (BrowsePage& page : mPath) {
        if (page.kind == BrowsePage::Kind::Album && page.id == from) {
            page.id = to;
            page.title = title.value_or(page.title);
        }
    }
}

void WindowContext::openArtist(const QString& id) {
    push({BrowsePage::Kind::Artist, id.toStdString(), {}});
}

void WindowContext::deletePlaylist(const QString& id) {
    const std::string playlistId = id.toStdString();
    // The selection moves away before the deletion is requested, so the window is not left on a
    // playlist that is about to go.
    if (mSelection.kind == Kind::Playlist && mSelection.id == playlistId) {
        select({Kind::RecentlyPlayed, {}});
    }
    if (onDeletePlaylist) {
        onDeletePlaylist(playlistId);
    }
}

void WindowContext::showArchivedPlaylists() {
    select({Kind::Archived, {}});
}

// A view on offer takes precedence; the action serves only while there is none.
void WindowContext::activateSearch() {
    if (mSearchView) {
        QMetaObject::invokeMethod(mSearchView.data(), "activateSearch");
    } else if (mSearchAction) {
        mSearchAction();
    }
}

bool WindowContext::canActivateSearch() const noexcept {
    return !mSearchView.isNull() || static_cast<bool>(mSearchAction);
}

void WindowContext::setSearchAction(std::function<void()> action) {
    const bool before = canActivateSearch();
    mSearchAction = std::move(action);
    // Swapping one action for another, or setting one while a view is on offer, leaves the answer
    // true and raises nothing.
    if (before != canActivateSearch()) {
        emit canActivateSearchChanged();
    }
}

void WindowContext::offerSearch(QObject* view) {
    const bool before = canActivateSearch();
    // Without this, the destruction of an earlier view would clear the one offered after it.
    disconnect(mSearchViewGone);
    mSearchView = view;
    if (view != nullptr) {
        mSearchViewGone = connect(view, &QObject::destroyed, this, [this] {
            mSearchView.clear();
            emit canActivateSearchChanged();
        });
    }
    if (before != canActivateSearch()) {
        emit canActivateSearchChanged();
    }
}

void WindowContext::withdrawSearch(QObject* view) {
    // Only the view now on offer can withdraw; a late call from a replaced one leaves its
    // successor in place.
    if (view != nullptr && mSearchView == view) {
        offerSearch(nullptr);
    }
}

void WindowContext::requestTrackInfo(const QString& songId) {
    if (!songId.isEmpty()) {
        emit trackInfoRequested(songId);
    }
}

void WindowContext::requestTracksEdit(const QStringList& songIds) {
    if (!songIds.isEmpty()) {
        emit tracksEditRequested(songIds);
    }
}

void WindowContext::setShareCardShown(bool shown) {
    if (shown != mShareCard) {
        // isCardShown is read on both sides of the change, so the signal is raised only when its
        // answer flips, not on every change of this flag.
        const bool before = isCardShown();
        mShareCard = shown;
        if (before != isCardShown()) {
            emit isCardShownChanged();
        }
    }
}

void WindowContext::setAddLinkCardShown(bool shown) {
    if (shown != mAddLinkCard) {
        const bool before = isCardShown();
        mAddLinkCard = shown;
        if (before != isCardShown()) {
            emit isCardShownChanged();
        }
    }
}

void WindowContext::libraryChanged() {
    updateScreen();
}

void WindowContext::setPath(std::vector<BrowsePage> path) {
    if (path != mPath) {
        mPath = std::move(path);
        emit pathChanged();
    }
}

// Picks the root screen by precedence. A load error covers every selection but Settings, which
// stays reachable; next, a selected playlist whose name cannot be found shows as unavailable;
// otherwise the kind's own screen is used.
void WindowContext::updateScreen() {
    RootScreen::Kind screen = RootScreen::of(mSelection.kind);
    QString message;
    const auto error = mLibrary.loadError ? mLibrary.loadError() : std::nullopt;
    if (error && mSelection.kind != Kind::Settings) {
        screen = RootScreen::Kind::LibraryUnavailable;
        message = QString::fromStdString(*error);
    } else if (mSelection.kind == Kind::Playlist &&
               !(mLibrary.playlistName && mLibrary.playlistName(mSelection.id))) {
        screen = RootScreen::Kind::PlaylistUnavailable;
    }
    // The message counts too: if one load error replaces another, the screen kind stays
    // LibraryUnavailable, yet the new text still has to be announced.
    if (screen != mScreen || message != mUnavailableMessage) {
        mScreen = screen;
        mUnavailableMessage = std::move(message);
        emit screenChanged();
    }
}

} // namespace vorrata
