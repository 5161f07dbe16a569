/*
 * Searches the lyrics service and has the library store the picked record, both through detached
 * coroutines that hold the model weakly. A search carries the generation it was started with and a
 * choice the opening it was made in; applySearch and finishChoice compare these with the current
 * counters and drop stale answers. open raises both counters, clears the last state and starts the
 * first search.
 */
#include "ui/nowplaying/FindLyricsModel.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "lyrics/LRCLIBClient.h"
#include "lyrics/TimerSleep.h"
#include "net/HttpTransport.h"
#include "net/OnlineServices.h"
#include "net/QtHttpTransport.h"
#include "ui/nowplaying/NowPlayingRules.h"

#include <QHostAddress>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

namespace vorrata {

namespace {

// Bounds every request's wait, so a search the service never answers still ends.
class CappedTransport final : public HttpTransport {
public:
    CappedTransport(std::unique_ptr<HttpTransport> inner, std::chrono::milliseconds cap)
        : mInner(std::move(inner)), mCap(cap) {}

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override {
        // The cap only shortens: with a cap of 10 s, a request asking for 60 s gets 10 s and one
        // asking for 5 s keeps 5 s.
        request.timeout = std::min(request.timeout, mCap);
        return mInner->send(std::move(request), std::move(stop));
    }

private:
    std::unique_ptr<HttpTransport> mInner;
    std::chrono::milliseconds mCap;
};

bool isLoopbackHttp(const QUrl& url) {
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http") &&
           (host.isLoopback() || url.host() == QLatin1String("localhost"));
}

// The parameters are taken by value so that they live in the coroutine frame across the wait. The
// client gets a bare reference to the transport, so the shared_ptr here must outlive it, even when
// the model is gone.
QCoro::Task<> runSearch(QPointer<FindLyricsModel> self, std::shared_ptr<HttpTransport> transport,
                        QUrl base, std::chrono::milliseconds timeout, std::string query,
                        int64_t generation) {
    LRCLIBClient client(*transport, std::move(base), timerSleep, timeout);
    auto found = client.search(std::move(query), std::stop_token());
    std::vector<LRCLIBRecord> records = co_await std::move(found);
    if (self) {
        self->applySearch(generation, std::move(records));
    }
}

// The write depends on the library and not on the model, so closing the sheet does not stop it. A
// failure is logged and still reaches finishChoice, as does a missing library; otherwise mChoosing
// would stay set and block further choices in this opening.
QCoro::Task<> runChoice(QPointer<FindLyricsModel> self, QPointer<MetadataRunner> library,
                        std::string songId, LRCLIBRecord record, int64_t opening) {
    if (library) {
        try {
            auto stored = library->chooseLyrics(std::move(songId), std::move(record));
            co_await std::move(stored);
        } catch (const std::exception& error) {
            log("FindLyricsModel",
                std::string("storing the chosen lyrics failed: ") + error.what());
        }
    }
    if (self) {
        self->finishChoice(opening);
    }
}

} // namespace

FindLyricsModel::FindLyricsModel(QObject* parent)
    : QAbstractListModel(parent),
      mTimeoutMs(static_cast<int>(OnlineServices::defaults().lookupTimeout.count())) {}

FindLyricsModel::~FindLyricsModel() = default;

MetadataRunner* FindLyricsModel::runner() const {
    return mRunner.data();
}

void FindLyricsModel::setRunner(MetadataRunner* typed) {
    if (typed != mRunner) {
        mRunner = typed;
        emit runnerChanged();
    }
}

void FindLyricsModel::setTransport(std::shared_ptr<HttpTransport> transport) {
    mTransport = std::move(transport);
}

// Built on first use and then kept, unless setTransport supplied one before.
std::shared_ptr<HttpTransport> FindLyricsModel::transport() {
    if (!mTransport) {
        OnlineServices services = OnlineServices::defaults();
        if (!mBase.isEmpty()) {
            services.lrclibBase = QUrl(mBase);
            // Plain http is let through for a loopback base alone; another http base does not turn
            // the allowance on.
            services.allowLoopbackHttp = isLoopbackHttp(services.lrclibBase);
        }
        mTransport =
            std::make_shared<CappedTransport>(std::make_unique<QtHttpTransport>(services),
                                              std::chrono::milliseconds(std::max(mTimeoutMs, 1)));
    }
    return mTransport;
}

void FindLyricsModel::setTimeoutMs(int timeoutMs) {
    if (timeoutMs > 0 && timeoutMs != mTimeoutMs) {
        mTimeoutMs = timeoutMs;
        emit baseChanged();
    }
}

void FindLyricsModel::setQuery(const QString& query) {
    if (query != mQuery) {
        mQuery = query;
        emit queryChanged();
    }
}

void FindLyricsModel::open() {
    // The sheet is one object for every opening of its dialog: nothing of the last one may
    // hold this one back (a finished choice would otherwise refuse every later click).
    ++mOpening;
    // search raises this again, but returns early on a blank query. Without this step, an answer
    // from the last opening could then still fill the cleared list.
    ++mGeneration;
    mChoosing = false;
    mSearching = false;
    mSearched = false;
    beginResetModel();
    mResults.clear();
    endResetModel();
    emit stateChanged();
    // An empty artist leaves a leading space, which the search trims.
    setQuery(mSongArtist + QLatin1Char(' ') + mSongTitle);
    search();
}

void FindLyricsModel::search() {
    // Only the text sent is trimmed; mQuery stays as typed, so the field does not change under the
    // user.
    const std::string trimmed(trimWhiteSpace(mQuery.toStdString()));
    if (trimmed.empty()) {
        return;
    }
    // Makes answers still on their way stale: if search 5 is waiting when search 6 starts, the
    // answer to 5 no longer matches in applySearch.
    const int64_t generation = ++mGeneration;
    // Set before runSearch, which starts running inside the call: an answer that is ready at once
    // would reach applySearch before the call returns.
    mSearching = true;
    emit stateChanged();
    const QUrl base = mBase.isEmpty() ? OnlineServices::defaults().lrclibBase : QUrl(mBase);
    runSearch(QPointer<FindLyricsModel>(this), transport(), base,
              std::chrono::milliseconds(std::max(mTimeoutMs, 1)), trimmed, generation);
}

// A stale answer leaves mSearching alone, since a newer search or opening has taken over that
// flag. The old rows stay visible until the newest answer replaces them. An empty answer sets
// mSearched with no rows, which is what turns showsNoMatches on.
void FindLyricsModel::applySearch(int64_t generation, std::vector<LRCLIBRecord> records) {
    if (generation != mGeneration) {
        return;
    }
    beginResetModel();
    mResults = std::move(records);
    endResetModel();
    mSearched = true;
    mSearching = false;
    emit stateChanged();
}

void FindLyricsModel::choose(int row) {
    // With three results, rows 0 to 2 pass. The sign is tested before the cast to an unsigned
    // type.
    if (mChoosing || row < 0 || static_cast<size_t>(row) >= mResults.size()) {
        return;
    }
    // Must come before runChoice: without a runner the coroutine reaches finishChoice inside the
    // call, and setting the flag afterwards would leave it on.
    mChoosing = true;
    emit stateChanged();
    // The record is copied into the coroutine, so a new search may replace mResults while the
    // write runs.
    runChoice(QPointer<FindLyricsModel>(this), mRunner, mSongId.toStdString(),
              mResults[static_cast<size_t>(row)], mOpening);
}

void FindLyricsModel::finishChoice(int64_t opening) {
    if (opening != mOpening) {
        return;
    }
    mChoosing = false;
    emit stateChanged();
    // A handler of `chosen` may delete this model, so the second signal is sent only if it still
    // exists.
    const QPointer<FindLyricsModel> self(this);
    emit chosen();
    if (self) {
        emit closeRequested();
    }
}

int FindLyricsModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(mResults.size());
}

QVariant FindLyricsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const LRCLIBRecord& record = mResults[static_cast<size_t>(index.row())];
    switch (role) {
    case TrackNameRole:
        return QString::fromStdString(record.trackName);
    case ArtistNameRole:
        return QString::fromStdString(record.artistName);
    case AlbumNameRole:
        return record.albumName ? QString::fromStdString(*record.albumName) : QString();
    case DurationTextRole:
        return QString::fromStdString(NowPlayingRules::durationText(record.duration));
    case KindRole: {
        const auto kind = NowPlayingRules::kindLabel(record);
        // The length is passed along, so the label needs no terminating zero.
        return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> FindLyricsModel::roleNames() const {
    return {{TrackNameRole, "trackName"},
            {ArtistNameRole, "artistName"},
            {AlbumNameRole, "albumName"},
            {DurationTextRole, "durationText"},
            {KindRole, "kind"}};
}

} // namespace vorrata
