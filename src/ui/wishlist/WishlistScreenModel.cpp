/*
 * Flattens wishlist, search results and status lines into one list of rows for QML. A Source of
 * functions supplies the data, filled from a LibraryWishlist by setWishlist or from plain values
 * by showItems. Changes of query, order, results or library end in rebuildRows, which compares new
 * rows with the shown ones and either refreshes or resets the model. Searching, adding and
 * computing library keys run as coroutines that check a liveness token after their wait before
 * touching members. Previews of results and wished songs share one SongPreview.
 */
#include "ui/wishlist/WishlistScreenModel.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "library/SearchFolding.h"
#include "sharing/WishlistLinks.h"
#include "sharing/WishlistRemoteClient.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"

#include <QDateTime>
#include <QVariantMap>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vorrata {

namespace {

using Kind = WishlistScreenModel::RowKind;

// Callers receive a reference, so the empty list has to be static to outlive the call.
const std::vector<WishlistItem>& noItems() {
    static const std::vector<WishlistItem> empty;
    return empty;
}

std::string trimmed(const QString& text) {
    const std::string utf8 = text.toStdString();
    return std::string(trimSpacesAndTabs(utf8));
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

const char* stateName(WishlistSearch::State state) {
    switch (state) {
    case WishlistSearch::State::InLibrary:
        return "inLibrary";
    case WishlistSearch::State::OnWishlist:
        return "onWishlist";
    case WishlistSearch::State::Add:
        break;
    }
    return "add";
}

// The wishlist's search hook as a task that fails alike when no hook is set.
QCoro::Task<std::vector<SongSearchResult>> searchThrough(QPointer<LibraryWishlist> library,
                                                         std::string query) {
    // Thrown inside a coroutine, the error is kept in the task and comes out at the co_await in
    // runSearch, which shows it as a failed search.
    if (!library || !library->onSearchSongs) {
        throw WishlistRemoteClient::SearchError(WishlistRemoteClient::SearchError::Kind::Failed);
    }
    auto searching = library->onSearchSongs(std::move(query));
    co_return co_await std::move(searching);
}

QCoro::Task<WishlistAddOutcome> addThrough(QPointer<LibraryWishlist> library,
                                           SongSearchResult result) {
    // A wishlist that is gone gives the same default outcome that runAdd starts with when the
    // source has no add function.
    if (!library) {
        co_return WishlistAddOutcome{};
    }
    auto adding = library->addToWishlist(std::move(result));
    co_return co_await std::move(adding);
}

// Wraps an address already at hand in a task, so a result's clip fits the same Resolver type as a
// catalogue look-up.
QCoro::Task<std::optional<QUrl>> ready(std::optional<QUrl> url) {
    co_return url;
}

// A result's clip, when it is an address the preview may fetch.
std::optional<QUrl> clipOf(const SongSearchResult& result, bool allowLoopbackHttp) {
    if (!result.previewUrl) {
        return std::nullopt;
    }
    // Strict parsing leaves a malformed address invalid instead of repairing it, so the address
    // checked is the address as given.
    QUrl url(QString::fromStdString(*result.previewUrl), QUrl::StrictMode);
    if (!WishlistLinks::isOutsideAddress(url, allowLoopbackHttp)) {
        return std::nullopt;
    }
    return url;
}

const char* previewStateName(SongPreview::State state) {
    switch (state) {
    case SongPreview::State::Loading:
        return "loading";
    case SongPreview::State::Playing:
        return "playing";
    case SongPreview::State::Idle:
        break;
    }
    return "idle";
}

} // namespace

// The result's appleUrl doubles as the preview id, the same text PreviewStateRole cuts out of the
// row's key. An address not among the current results does nothing.
void WishlistScreenModel::togglePreview(const QString& appleUrl) {
    const std::string key = appleUrl.toStdString();
    const auto found = std::find_if(mResults.begin(), mResults.end(),
                                    [&](const SongSearchResult& r) { return r.appleUrl == key; });
    if (found == mResults.end()) {
        return;
    }
    const WishlistOutlets::Previews* previews = this->previews();
    // HasPreviewRole uses the same clipOf test, so a row that shows no preview also starts none.
    const std::optional<QUrl> clip = clipOf(*found, previews && previews->allowLoopbackHttp);
    if (!clip) {
        return;
    }
    // The address is known already, so the resolver answers without waiting. It holds a copy
    // because found points into mResults, which the next search clears.
    mPreview->toggle(appleUrl, previews && previews->main ? previews->main() : nullptr,
                     [url = *clip] { return ready(url); });
}

void WishlistScreenModel::toggleItemPreview(const QString& itemId) {
    const WishlistItem* item = findItem(itemId);
    if (item == nullptr) {
        return;
    }
    const WishlistOutlets::Previews* previews = this->previews();
    SongPreview::Resolver resolve =
        previews && previews->lookUp ? previews->lookUp(*item) : SongPreview::Resolver();
    // Covers both a missing lookUp and one that returns an empty function. Answering with no
    // address lets the preview end the way it does for a song without a clip.
    if (!resolve) {
        resolve = [] { return ready(std::nullopt); };
    }
    mPreview->toggle(itemId, previews && previews->main ? previews->main() : nullptr,
                     std::move(resolve));
}

double WishlistScreenModel::previewProgress() const {
    return mPreview->progress();
}

// The pointer leads into the source's own list and holds only until that list changes, so callers
// use it at once and don't keep it across a wait. With duplicate ids the first item wins.
const WishlistItem* WishlistScreenModel::findItem(const QString& itemId) const {
    const std::string id = itemId.toStdString();
    for (const WishlistItem& item : listedItems()) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

void WishlistScreenModel::openArtistPlatform(const QString& itemId) const {
    const WishlistItem* item = findItem(itemId);
    // The row may have gone since it was drawn, the outlets are held weakly and the shop's
    // function may be empty, so each is tested.
    if (item && mOutlets && mOutlets->shop().openArtistPlatform) {
        mOutlets->shop().openArtistPlatform(*item);
    }
}

void WishlistScreenModel::openStore(const QString& itemId) const {
    const WishlistItem* item = findItem(itemId);
    if (item && mOutlets && mOutlets->shop().openStore) {
        mOutlets->shop().openStore(*item);
    }
}

WishlistScreenModel::WishlistScreenModel(QObject* parent)
    : QAbstractListModel(parent),
      // The clip is started with the previews held when it is asked for.
      mPreview(std::make_unique<SongPreview>(
          [this](QUrl url, float volume) -> std::unique_ptr<PreviewPlayback> {
              const WishlistOutlets::Previews* previews = this->previews();
              return previews && previews->play ? previews->play(std::move(url), volume) : nullptr;
          })) {
    // One key-set run matters at a time; a superseded one only wastes its thread.
    mPool.setMaxThreadCount(2);
    const auto redrawPreviews = [this] {
        // An empty list has no last row: a size of 0 would ask for index(-1).
        if (!mRows.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(mRows.size()) - 1),
                             {PreviewStateRole});
        }
    };
    connect(mPreview.get(), &SongPreview::playingIdChanged, this, redrawPreviews);
    connect(mPreview.get(), &SongPreview::loadingIdChanged, this, redrawPreviews);
}

WishlistScreenModel::~WishlistScreenModel() {
    // The watch goes first because stop(true) may start the main playback, and its signal would
    // otherwise call back into a model being destroyed.
    mMainWatch.reset();
    // Leaving the screen ends its preview and gives the main playback back.
    mPreview->disconnect(this);
    mPreview->stop(true);
    // The token ends before the wait for the pool, so a key run finishing meanwhile returns
    // without writing to the model.
    mLiveness.end();
    mPool.waitForDone();
}

LibraryWishlist* WishlistScreenModel::wishlist() const {
    return mWishlist.data();
}

WishlistOutlets* WishlistScreenModel::outlets() const {
    return mOutlets.data();
}

void WishlistScreenModel::setOutlets(WishlistOutlets* outlets) {
    if (outlets == mOutlets.data()) {
        return;
    }
    if (mOutlets) {
        // Cuts only the old outlets' signals to this model. The watch on the main playback hangs
        // on mMainWatch and is replaced in takePreviews.
        disconnect(mOutlets.data(), nullptr, this, nullptr);
    }
    mOutlets = outlets;
    if (outlets) {
        connect(outlets, &WishlistOutlets::previewsChanged, this,
                &WishlistScreenModel::takePreviews);
    }
    takePreviews();
    emit outletsChanged();
}

// Points into the outlets, whose setPreviews overwrites the contents in place. It is therefore
// asked for at each use and not stored.
const WishlistOutlets::Previews* WishlistScreenModel::previews() const {
    return mOutlets ? &mOutlets->previews() : nullptr;
}

void WishlistScreenModel::takePreviews() {
    // Which result has a clip to play depends on the addresses the previews may fetch.
    if (!mRows.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(mRows.size()) - 1), {HasPreviewRole});
    }
    // Destroying the previous context object drops the connections made with it, so watches don't
    // pile up. This happens before the early return, so previews without a watch also end the old
    // one.
    mMainWatch = std::make_unique<QObject>();
    const WishlistOutlets::Previews* previews = this->previews();
    if (!previews || !previews->watchMain || !previews->main) {
        return;
    }
    // The user starting the main playback ends the preview, which then has nothing to give back.
    previews->watchMain(mMainWatch.get(), [this, main = previews->main] {
        const auto playback = main();
        // The signal comes for pauses too, including the one toggle makes itself; the isPlaying
        // test lets those pass without ending the preview.
        if ((mPreview->playingId() || mPreview->loadingId()) && playback && playback->isPlaying()) {
            mPreview->stop(false);
        }
    });
}

void WishlistScreenModel::setWishlist(LibraryWishlist* model) {
    if (model == mWishlist.data()) {
        return;
    }
    // The signals come from the LibraryModel and not from the wishlist object, so the kept handles
    // are used to cut them.
    for (const auto& connection : mConnections) {
        disconnect(connection);
    }
    mConnections.clear();
    mWishlist = model;
    Source source;
    if (model) {
        // The closures hold the wishlist weakly: once it is gone the list reads as empty, the
        // tracks as null, and a removal does nothing.
        QPointer<LibraryWishlist> weak(model);
        source.wishlist = [weak]() -> const std::vector<WishlistItem>& {
            return weak ? weak->library().wishlist() : noItems();
        };
        source.tracks = [weak]() -> std::shared_ptr<const std::vector<Track>> {
            return weak ? weak->library().sharedTracks() : nullptr;
        };
        source.search = [weak](std::string query) { return searchThrough(weak, std::move(query)); };
        source.add = [weak](SongSearchResult result) { return addThrough(weak, std::move(result)); };
        source.remove = [weak](const std::string& id) {
            if (weak) {
                weak->removeFromWishlist(id);
            }
        };
        LibraryModel* library = &model->library();
        mConnections.push_back(connect(library, &LibraryModel::wishlistChanged, this,
                                       &WishlistScreenModel::wishlistUpdated));
        mConnections.push_back(connect(library, &LibraryModel::reloadTokenChanged, this,
                                       &WishlistScreenModel::libraryReloaded));
    }
    useSource(std::move(source));
    emit wishlistChanged();
}

// The wishlist's caches and rows are ready on return, while the library keys arrive later from the
// pool. Until then the rows judge ownership by the previous key sets.
void WishlistScreenModel::useSource(Source source) {
    mSource = std::move(source);
    wishlistUpdated();
    libraryReloaded();
}

void WishlistScreenModel::showItems(const QVariantList& items) {
    mShownItems.clear();
    for (const QVariant& entry : items) {
        const QVariantMap map = entry.toMap();
        // A missing or null entry becomes no value rather than an empty text, so the song key is
        // made without an album and the row without artwork.
        const auto optional = [&](const char* key) -> std::optional<std::string> {
            const QVariant value = map.value(QString::fromLatin1(key));
            return value.isValid() && !value.isNull() ? std::optional(value.toString().toStdString())
                                                      : std::nullopt;
        };
        WishlistItem item;
        item.id = map.value(QStringLiteral("id")).toString().toStdString();
        item.source = map.value(QStringLiteral("source")).toString().toStdString();
        item.title = map.value(QStringLiteral("title")).toString().toStdString();
        item.artist = map.value(QStringLiteral("artist")).toString().toStdString();
        item.album = optional("album");
        item.artUrl = optional("artUrl");
        // A missing or unreadable number becomes 0, the start of 1970 in UTC.
        item.addedAt = map.value(QStringLiteral("addedAt")).toLongLong();
        mShownItems.push_back(std::move(item));
    }
    Source source;
    // Returns the member itself, so later removals show through without setting a new source.
    source.wishlist = [this]() -> const std::vector<WishlistItem>& { return mShownItems; };
    // This list has no change signal of its own, so the removal calls wishlistUpdated itself.
    // Without that, rows and folded names would still be lined up with the old positions.
    source.remove = [this](const std::string& id) {
        std::erase_if(mShownItems, [&](const WishlistItem& item) { return item.id == id; });
        wishlistUpdated();
    };
    useSource(std::move(source));
}

const std::vector<WishlistItem>& WishlistScreenModel::listedItems() const {
    return mSource.wishlist ? mSource.wishlist() : noItems();
}

void WishlistScreenModel::setQuery(const QString& query) {
    if (query == mQuery) {
        return;
    }
    mQuery = query;
    emit queryChanged();
    // An edit that leaves the searched text as it was (trailing blanks) keeps the results.
    if (trimmed(mQuery) != mSearchedQuery) {
        // Also disowns a search still running: runSearch compares its query with mSearchedQuery
        // and drops the answer when they differ.
        clearSearch();
    }
    rebuildRows();
}

void WishlistScreenModel::closeSearch() {
    // Going through setQuery clears results, message and search state along with the text.
    setQuery(QString());
    setSearchExpanded(false);
}

// Leaves the rows as they are; the caller must rebuild them afterwards, as setQuery does.
void WishlistScreenModel::clearSearch() {
    mSearchedQuery.clear();
    mResults.clear();
    mAddMessage.reset();
    setSearchState(SearchState::Idle);
}

void WishlistScreenModel::setNewestFirst(bool newestFirst) {
    if (newestFirst == mNewestFirst) {
        return;
    }
    mNewestFirst = newestFirst;
    emit newestFirstChanged();
    rebuildRows();
}

QString WishlistScreenModel::sortLabel() const {
    return mNewestFirst ? QStringLiteral("Newest") : QStringLiteral("Oldest");
}

void WishlistScreenModel::setSearchExpanded(bool expanded) {
    if (expanded == mSearchExpanded) {
        return;
    }
    mSearchExpanded = expanded;
    emit searchExpandedChanged();
}

void WishlistScreenModel::setSearchState(SearchState state) {
    if (state == mSearchState) {
        return;
    }
    mSearchState = state;
    emit searchStateChanged();
}

bool WishlistScreenModel::showsEmptyState() const {
    // Typed text rules the empty state out even when nothing matches, because buildRows then has
    // at least a hint or a heading to show.
    return trimmed(mQuery).empty() && visibleItems().empty();
}

// Filters by folded title or artist, then sorts by the time added. The pointers lead into the
// source's list and are valid only while it stays unchanged.
std::vector<const WishlistItem*> WishlistScreenModel::visibleItems() const {
    const std::vector<WishlistItem>& items = listedItems();
    const std::string needle = SearchFolding::fold(trimmed(mQuery));
    std::vector<const WishlistItem*> shown;
    shown.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // mFolded runs parallel to the items by position. The bounds test covers a list that grew
        // before wishlistUpdated folded it again; such an item stays out of a filtered view until
        // then.
        if (needle.empty() || (i < mFolded.size() && (mFolded[i].title.find(needle) != std::string::npos ||
                                                      mFolded[i].artist.find(needle) != std::string::npos))) {
            shown.push_back(&items[i]);
        }
    }
    if (mNewestFirst) {
        // A stable sort keeps items with equal times in list order. Two songs A and B added at the
        // same moment appear as A, B under both orders, so the orders are not exact mirror images.
        std::stable_sort(shown.begin(), shown.end(), [](const WishlistItem* a, const WishlistItem* b) {
            return a->addedAt > b->addedAt;
        });
    } else {
        std::stable_sort(shown.begin(), shown.end(), [](const WishlistItem* a, const WishlistItem* b) {
            return a->addedAt < b->addedAt;
        });
    }
    return shown;
}

// The folded names and the wishlist keys must be renewed before rebuildRows, which filters with
// the former, and whose rows take their add state from the latter.
void WishlistScreenModel::wishlistUpdated() {
    const std::vector<WishlistItem>& items = listedItems();
    mFolded.clear();
    mFolded.reserve(items.size());
    mWishlistKeys.clear();
    for (const WishlistItem& item : items) {
        mFolded.push_back({SearchFolding::fold(item.title), SearchFolding::fold(item.artist)});
        mWishlistKeys.insert(WishlistSearch::songKey(item.title, item.artist, item.album));
    }
    rebuildRows();
}

void WishlistScreenModel::libraryReloaded() {
    rebuildKeys();
}

void WishlistScreenModel::rebuildKeys() {
    std::shared_ptr<const std::vector<Track>> tracks =
        mSource.tracks ? mSource.tracks() : nullptr;
    // An empty list stands in for a missing one, so the run can dereference it and produces empty
    // sets that replace the old ones.
    if (!tracks) {
        tracks = std::make_shared<const std::vector<Track>>();
    }
    // The number is raised before the run starts, so only the newest run carries the value that
    // mKeyGeneration holds.
    runKeys(++mKeyGeneration, std::move(tracks));
}

// Runs on a pool thread, so it works from its argument alone and must not use the model's members.
WishlistScreenModel::KeySets WishlistScreenModel::libraryKeys(const std::vector<Track>& tracks) {
    KeySets keys;
    keys.titleArtist.reserve(tracks.size());
    keys.release.reserve(tracks.size());
    // An artist has many songs: each name is normalized once.
    std::unordered_map<std::string_view, std::string> artists;
    for (const Track& track : tracks) {
        // The map's key is a view into the track's own name. That holds because the tracks are
        // const here and outlive the map.
        auto [artist, fresh] = artists.try_emplace(track.artistName);
        if (fresh) {
            artist->second = WishlistLinks::normalizedName(track.artistName);
        }
        std::string key = WishlistLinks::normalizedName(track.title);
        key += '|';
        key += artist->second;
        // The plain key is copied into its set first, since the next line moves it away. The set
        // without album decides whether a wished song is owned; the one with album decides the
        // state of a search result.
        keys.titleArtist.insert(key);
        keys.release.insert(WishlistSearch::songKeyFrom(std::move(key), track.albumName));
    }
    return keys;
}

QCoro::Task<> WishlistScreenModel::runKeys(int64_t generation,
                                           std::shared_ptr<const std::vector<Track>> tracks) {
    const Liveness::Token alive = mLiveness.token();
    // The job takes the tracks and a copy of the hook, not the model, so the pool thread shares no
    // member with the main thread.
    auto computing = Background::run(&mPool, [tracks = std::move(tracks), generation,
                                              hook = beforeKeys]() {
        if (hook) {
            hook(generation);
        }
        return std::make_shared<const KeySets>(libraryKeys(*tracks));
    });
    std::shared_ptr<const KeySets> keys = co_await std::move(computing);
    // A run that a newer reload overtook keeps quiet: the sets describe the latest library.
    if (!alive) {
        co_return;
    }
    // With runs 4 and 5 started, run 4 finds mKeyGeneration at 5 and drops its sets, even when it
    // finishes last. It still announces its end, so a listener can count the runs.
    if (generation != mKeyGeneration) {
        emit keyRunEnded();
        co_return;
    }
    mKeys = std::move(keys);
    emit keysChanged();
    // The rows usually keep their shape here, but the rebuild also announces changed data, which
    // makes the views read ownership and add state again.
    rebuildRows();
    emit keyRunEnded();
}

void WishlistScreenModel::submitSearch() {
    const std::string query = trimmed(mQuery);
    // A second Return during a search is ignored. After a finished, busy or failed search the same
    // text may be sent again.
    if (query.empty() || mSearchState == SearchState::Searching) {
        return;
    }
    // Set before runSearch, which compares its query with it after the wait. The trimmed text is
    // stored, so "abba " and "abba" count as the same search.
    mSearchedQuery = query;
    mResults.clear();
    mAddMessage.reset();
    setSearchState(SearchState::Searching);
    rebuildRows();
    runSearch(query);
}

QCoro::Task<> WishlistScreenModel::runSearch(std::string query) {
    const Liveness::Token alive = mLiveness.token();
    std::vector<SongSearchResult> results;
    SearchState outcome = SearchState::Done;
    try {
        // Thrown inside the try, so a source without search takes the same path to Failed as a
        // search that went wrong.
        if (!mSource.search) {
            throw WishlistRemoteClient::SearchError(WishlistRemoteClient::SearchError::Kind::Failed);
        }
        auto searching = mSource.search(query);
        results = co_await std::move(searching);
    } catch (const WishlistRemoteClient::SearchError& error) {
        outcome = error.kind == WishlistRemoteClient::SearchError::Kind::Busy ? SearchState::Busy
                                                                              : SearchState::Failed;
    } catch (const std::exception&) {
        logCaught("WishlistScreenModel", "searching failed");
        outcome = SearchState::Failed;
    }
    // The text was edited or cleared during the wait, so the answer belongs to a search no longer
    // shown.
    if (!alive || query != mSearchedQuery) {
        co_return;
    }
    // After a failure results is still empty, so no hits stand beside the error text.
    mResults = std::move(results);
    setSearchState(outcome);
    rebuildRows();
}

void WishlistScreenModel::addResult(const QString& appleUrl) {
    const std::string key = appleUrl.toStdString();
    // Guards against a second click while the first add is still running.
    if (mAdding.contains(key)) {
        return;
    }
    const auto found = std::find_if(mResults.begin(), mResults.end(),
                                    [&](const SongSearchResult& r) { return r.appleUrl == key; });
    if (found == mResults.end()) {
        return;
    }
    // Entered before runAdd starts, because an add that finishes without suspending removes the
    // key within that call; inserted afterwards, it would stay and leave the spinner running.
    mAdding.insert(key);
    mAddMessage.reset();
    rebuildRows();
    // The result is passed by value since found points into mResults, which a new search may clear
    // during the wait.
    runAdd(*found);
}

QCoro::Task<> WishlistScreenModel::runAdd(SongSearchResult result) {
    const Liveness::Token alive = mLiveness.token();
    WishlistAddOutcome outcome;
    if (mSource.add) {
        auto adding = mSource.add(result);
        outcome = co_await std::move(adding);
    }
    if (!alive) {
        co_return;
    }
    // Removed whatever the outcome says, so a song that could not be added can be tried again.
    mAdding.erase(result.appleUrl);
    switch (outcome.kind) {
    case WishlistAddOutcome::Kind::Added:
        // No message is needed: the result changes to "onWishlist" once wishlistUpdated has taken
        // in its key.
        break;
    case WishlistAddOutcome::Kind::SignedOut:
        mAddMessage = "Sign in to add songs to your wishlist.";
        break;
    case WishlistAddOutcome::Kind::Failed:
        mAddMessage = "Couldn't add that song. Try again.";
        break;
    }
    rebuildRows();
}

// Touches no row itself. The row goes when the source's change arrives through wishlistUpdated.
void WishlistScreenModel::removeItem(const QString& itemId) {
    if (mSource.remove) {
        mSource.remove(itemId.toStdString());
    }
}

QString WishlistScreenModel::addedDateText(int64_t addedAtMs, const QLocale& locale) {
    // Seconds of 0001-01-01 and 9999-12-31 23:59:59 UTC: anything beyond has no readable date.
    constexpr int64_t kFirst = -62135596800;
    constexpr int64_t kLast = 253402300799;
    // Whole seconds are enough for a date: 1700000000999 ms becomes 1700000000 s. The range is
    // tested before QDateTime sees the value.
    const int64_t seconds = addedAtMs / 1000;
    if (seconds < kFirst || seconds > kLast) {
        return {};
    }
    // Local time makes the day the user's own, so an item added shortly before midnight UTC may
    // show the next day further east.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    if (!when.isValid()) {
        return {};
    }
    return locale.toString(when.date(), QStringLiteral("MMM d, yyyy"));
}

QString WishlistScreenModel::resultDetail(const SongSearchResult& result) {
    if (!result.album) {
        return qs(result.artist);
    }
    return qs(result.artist) + QStringLiteral(" \u00B7 ") + qs(*result.album);
}

// Puts the search section first and the wishlist below it. Each row gets a key that stays the same
// from build to build, because rebuildRows tells by kind and key whether the list kept its shape.
std::vector<WishlistScreenModel::Row> WishlistScreenModel::buildRows() const {
    std::vector<Row> rows;
    const std::string query = trimmed(mQuery);
    const std::vector<const WishlistItem*> shown = visibleItems();
    // The same condition as in showsEmptyState, so the list is empty exactly when the empty state
    // is shown.
    if (query.empty() && shown.empty()) {
        return rows;
    }
    const auto heading = [&](const char* text, const char* key) {
        rows.push_back({Kind::Heading, QString::fromUtf8(text), 0, QString::fromUtf8(key)});
    };
    const auto status = [&](QString text) {
        rows.push_back({Kind::Status, std::move(text), 0, QStringLiteral("status")});
    };
    switch (mSearchState) {
    case SearchState::Idle:
        // Until a search is sent, typed text only filters the wishlist; the hint above the matches
        // tells how to search beyond it.
        if (!query.empty()) {
            status(QStringLiteral("Press Return to search for \u201C") + qs(query) +
                   QStringLiteral("\u201D and add it"));
        }
        break;
    case SearchState::Searching:
        heading("ADD TO WISHLIST", "headingSearch");
        rows.push_back({Kind::Spinner, {}, 0, QStringLiteral("spinner")});
        break;
    case SearchState::Done:
        heading("ADD TO WISHLIST", "headingSearch");
        if (mResults.empty()) {
            status(QStringLiteral("No songs found for \u201C") + qs(mSearchedQuery) +
                   QStringLiteral("\u201D."));
            break;
        }
        for (size_t i = 0; i < mResults.size(); ++i) {
            // The row stores the position in mResults and leaves its text empty; valueAt reads
            // title, artist and the rest from there.
            rows.push_back({Kind::Result, {}, i, QStringLiteral("result:") + qs(mResults[i].appleUrl)});
        }
        if (mAddMessage) {
            status(qs(*mAddMessage));
        }
        break;
    case SearchState::Busy:
        heading("ADD TO WISHLIST", "headingSearch");
        status(QStringLiteral("Too many searches right now. Try again in a minute."));
        break;
    case SearchState::Failed:
        heading("ADD TO WISHLIST", "headingSearch");
        status(QStringLiteral("Couldn't search. Check your connection and try again."));
        break;
    }
    // The heading only separates the wishlist from a search section above it, so the idle list
    // goes without.
    if (!shown.empty() && mSearchState != SearchState::Idle) {
        heading("ON YOUR WISHLIST", "headingWishlist");
    }
    // Subtracting the start of the list turns a pointer into a position: the third item gives 2.
    // Rows keep positions because pointers would dangle once the list reallocates.
    const WishlistItem* first = listedItems().data();
    for (const WishlistItem* item : shown) {
        rows.push_back({Kind::Item, {}, static_cast<size_t>(item - first),
                        QStringLiteral("item:") + qs(item->id)});
    }
    return rows;
}

void WishlistScreenModel::rebuildRows() {
    std::vector<Row> rows = buildRows();
    // Equal kinds and keys in equal order count as the same shape. An add in progress keeps it, so
    // the view holds its place, while a changed order of items resets the model.
    const bool sameShape =
        rows.size() == mRows.size() &&
        std::equal(rows.begin(), rows.end(), mRows.begin(),
                   [](const Row& a, const Row& b) { return a.kind == b.kind && a.key == b.key; });
    if (sameShape) {
        mRows = std::move(rows);
        if (!mRows.empty()) {
            // No roles are named, which tells views that any may have changed; the same row can
            // now have another state, message or owned mark.
            emit dataChanged(index(0), index(static_cast<int>(mRows.size()) - 1));
        }
    } else {
        // QAbstractItemModel requires the rows to change between these two calls, or views would
        // work with positions that no longer exist.
        beginResetModel();
        mRows = std::move(rows);
        endResetModel();
    }
    emit rowsChanged();
}

int WishlistScreenModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

WishlistScreenModel::RowKind WishlistScreenModel::kindAt(int row) const {
    return mRows.at(static_cast<size_t>(row)).kind;
}

QVariant WishlistScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    return valueAt(index.row(), static_cast<Role>(role));
}

QVariant WishlistScreenModel::valueAt(int rowIndex, Role role) const {
    const Row& row = mRows.at(static_cast<size_t>(rowIndex));
    switch (role) {
    case KindRole:
        return static_cast<int>(row.kind);
    case KeyRole:
        return row.key;
    case TextRole:
        return row.text;
    case IdRole:
        // Takes everything after the first colon, so colons in the id survive: "item:a:b" gives
        // "a:b".
        return row.kind == Kind::Result || row.kind == Kind::Item ? row.key.section(u':', 1)
                                                                  : QString();
    default:
        break;
    }
    // Rows can briefly be older than the results: submitSearch empties mResults and emits the new
    // search state before it rebuilds. A read in between fails this test and gives an empty value.
    if (row.kind == Kind::Result && row.index < mResults.size()) {
        const SongSearchResult& result = mResults[row.index];
        switch (role) {
        case TitleRole:
            return qs(result.title);
        case ArtistRole:
            return qs(result.artist);
        case DetailRole:
            return resultDetail(result);
        case ArtUrlRole:
            return result.artworkUrl ? qs(*result.artworkUrl) : QString();
        case StateRole:
            return QString::fromLatin1(stateName(WishlistSearch::state(
                result.title, result.artist, result.album, mKeys->release, mWishlistKeys)));
        case AddingRole:
            return mAdding.contains(result.appleUrl);
        case HasPreviewRole:
            return clipOf(result, previews() && previews()->allowLoopbackHttp).has_value();
        case PreviewStateRole:
            return QString::fromLatin1(previewStateName(mPreview->state(row.key.section(u':', 1))));
        case CanAddRole:
        case StatusIconRole:
        case StatusTextRole:
            return resultStatus(result, role);
        default:
            return {};
        }
    }
    const std::vector<WishlistItem>& items = listedItems();
    // Headings, status lines and the spinner match neither block and end in the empty value below.
    if (row.kind == Kind::Item && row.index < items.size()) {
        const WishlistItem& item = items[row.index];
        switch (role) {
        case TitleRole:
            return qs(item.title);
        case ArtistRole:
            return qs(item.artist);
        case ArtUrlRole:
            return item.artUrl ? qs(*item.artUrl) : QString();
        case OwnedRole:
            // Compares title and artist only, so a wished song counts as owned even when the
            // library has it on another album.
            return mKeys->titleArtist.contains(WishlistLinks::titleArtistKey(item.title, item.artist));
        case DateRole:
            return addedDateText(item.addedAt, mLocale);
        case SourceRole:
            return qs(WishlistSearch::sourceLabel(item.source));
        case HasPreviewRole:
            // Whether a clip exists is unknown until the look-up, which runs only when the preview
            // is asked for.
            return true;
        case PreviewStateRole:
            return QString::fromLatin1(previewStateName(mPreview->state(qs(item.id))));
        default:
            return {};
        }
    }
    return {};
}

QVariant WishlistScreenModel::resultStatus(const SongSearchResult& result, Role role) const {
    // The spinner of a running add stands alone, whatever the song's state.
    const bool adding = mAdding.contains(result.appleUrl);
    const WishlistSearch::State state = WishlistSearch::state(
        result.title, result.artist, result.album, mKeys->release, mWishlistKeys);
    // Adding is possible only in the Add state and with no add of the song under way, so the
    // button gives way to the spinner.
    if (role == CanAddRole) {
        return !adding && state == WishlistSearch::State::Add;
    }
    // Icon and text are both empty here; past this point the song is either in the library or on
    // the wishlist.
    if (adding || state == WishlistSearch::State::Add) {
        return QString();
    }
    const bool inLibrary = state == WishlistSearch::State::InLibrary;
    if (role == StatusIconRole) {
        return inLibrary ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("heart.fill");
    }
    return inLibrary ? QStringLiteral("In your library") : QStringLiteral("On your wishlist");
}

// QML delegates refer to these names as text, so renaming one breaks them at run time without a
// compile error. Some differ from their role, such as "addState" for StateRole and "itemId" for
// IdRole.
QHash<int, QByteArray> WishlistScreenModel::roleNames() const {
    return {
        {KindRole, "kind"},         {KeyRole, "key"},         {TextRole, "text"},
        {TitleRole, "title"},       {ArtistRole, "artist"},   {DetailRole, "detail"},
        {ArtUrlRole, "artUrl"},     {StateRole, "addState"},     {AddingRole, "adding"},
        {OwnedRole, "owned"},       {DateRole, "date"},       {SourceRole, "sourceLabel"},
        {HasPreviewRole, "hasPreview"}, {IdRole, "itemId"}, {PreviewStateRole, "previewState"},
        {CanAddRole, "canAdd"},     {StatusIconRole, "statusIcon"}, {StatusTextRole, "statusText"},
    };
}

} // namespace vorrata
