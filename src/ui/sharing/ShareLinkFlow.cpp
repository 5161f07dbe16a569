/*
 * Takes a share from request to link or failure along three routes: match, search and pick. Each
 * route notes itself as the last action for `retry`, takes a token from `nextRequest`, then starts
 * a static coroutine that works on its own copies of the client and subject. `deliver` awaits that
 * coroutine and passes the reply to `matched`, `searched` or `picked`, which compare the token
 * before they change any state.
 */
#include "ui/sharing/ShareLinkFlow.h"

#include "base/UnicodeText.h"

#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace vorrata {

namespace {

/** Runs `work` and hands its reply to the flow, unless the flow is gone by then. */
template <class Reply, class Apply>
QCoro::Task<> deliver(QPointer<ShareLinkFlow> flow, QCoro::Task<Reply> work, Apply apply) {
    Reply reply = co_await std::move(work);
    if (flow) {
        apply(*flow, std::move(reply));
    }
}

std::vector<ShareChoice> choicesOf(auto candidates) {
    std::vector<ShareChoice> choices;
    choices.reserve(candidates.size());
    for (auto& candidate : candidates) {
        choices.push_back(ShareChoice{std::move(candidate)});
    }
    return choices;
}

} // namespace

ShareLinkFlow::ShareLinkFlow(ShareLinkClient client, QObject* parent)
    : QObject(parent), mClient(std::move(client)) {}

// A QPointer clears only in QObject's own destructor, so a reply released by the stop would still
// find the flow here; the raised token is what turns it away.
ShareLinkFlow::~ShareLinkFlow() {
    // The stop ends the request's coroutines here, while the flow still stands; the new token
    // makes their reply one nobody waits for.
    ++mToken;
    mInFlight.request_stop();
}

QString ShareLinkFlow::candidateTitle() const {
    return mCandidate ? QString::fromStdString(mCandidate->title()) : QString();
}

QString ShareLinkFlow::candidateSubtitle() const {
    return mCandidate ? QString::fromStdString(mCandidate->subtitle()) : QString();
}

QString ShareLinkFlow::candidateArtworkUrl() const {
    return mCandidate && mCandidate->artworkUrl()
               ? QString::fromStdString(*mCandidate->artworkUrl())
               : QString();
}

bool ShareLinkFlow::candidateIsArtist() const noexcept {
    return mCandidate && mCandidate->isArtist();
}

// Builds a fresh list on each read, in the order of `mSearchResults`, so a row's position is the
// index `pickAt` expects.
QVariantList ShareLinkFlow::searchResultItems() const {
    QVariantList items;
    for (const auto& choice : mSearchResults) {
        items.append(QVariantMap{
            {QStringLiteral("title"), QString::fromStdString(choice.title())},
            {QStringLiteral("subtitle"), QString::fromStdString(choice.subtitle())},
            {QStringLiteral("artworkUrl"),
             choice.artworkUrl() ? QString::fromStdString(*choice.artworkUrl()) : QString()},
            {QStringLiteral("isArtist"), choice.isArtist()},
        });
    }
    return items;
}

void ShareLinkFlow::setSearchQuery(const QString& query) {
    if (query != mSearchQuery) {
        mSearchQuery = query;
        emit searchQueryChanged();
    }
}

// Clears what the previous subject left; `runMatch` then resets the stage, message and retry flag
// and stops the old request. `mLastPick` may keep an old choice, but with the last action back at
// Match `retry` does not use it.
void ShareLinkFlow::start(ShareSubject subject) {
    mSubject = std::move(subject);
    setCandidate(std::nullopt);
    setLink(std::nullopt);
    setSearchQuery(QString());
    setSearchResults({});
    setSearchLoading(false);
    runMatch();
}

// The count rises before the stop, because stop callbacks run inside `request_stop` and a reply
// they release must already be stale. With `mToken` at 4, the new request gets 5 and a late reply
// carrying 4 is dropped.
int64_t ShareLinkFlow::nextRequest() {
    ++mToken;
    // A request overtaken by a new one is no longer waited for: it stops rather than run on.
    mInFlight.request_stop();
    // A stopped source cannot be reused, so each request needs a fresh one. Callers must take
    // their stop token after this, or they would hold the stopped one.
    mInFlight = std::stop_source();
    return mToken;
}

void ShareLinkFlow::runMatch() {
    mLastAction = Action::Match;
    setStage(Stage::Generating);
    setCanRetry(false);
    setFailedMessage(QString());
    const int64_t token = nextRequest();
    // QCoro tasks start at once, so a reply that needs no waiting is handled before this call
    // returns. The stage, message and token are set beforehand, or they could overwrite the
    // outcome.
    deliver(
        QPointer<ShareLinkFlow>(this), lookup(mClient, mSubject, mInFlight.get_token()),
        [token](ShareLinkFlow& flow, MatchReply reply) { flow.matched(token, std::move(reply)); });
}

void ShareLinkFlow::matched(int64_t token, MatchReply reply) {
    if (token != mToken) {
        return;
    }
    // The order decides the outcome: a link gives a preview even without a candidate, a candidate
    // without a link can be retried, and neither means not found, with no retry offered.
    if (reply.rateLimited) {
        fail(QString::fromUtf8(kRateLimitedMessage), true);
    } else if (reply.link) {
        showPreview(std::move(reply.choice), *reply.link);
    } else if (reply.choice) {
        fail(QString::fromStdString(mSubject.foundButNoLinkMessage()), true);
    } else {
        fail(QString::fromStdString(mSubject.notFoundMessage()), false);
    }
}

void ShareLinkFlow::openSearch() {
    setSearchQuery(QString::fromStdString(mSubject.defaultQuery()));
    setSearchResults({});
    setStage(Stage::Searching);
    search();
}

void ShareLinkFlow::search() {
    const std::string query(trimWhiteSpace(mSearchQuery.toStdString()));
    // Returning before `nextRequest` leaves a running request current and `mLastAction` unchanged.
    if (query.empty()) {
        return;
    }
    mLastAction = Action::Search;
    setSearchLoading(true);
    const int64_t token = nextRequest();
    deliver(QPointer<ShareLinkFlow>(this), find(mClient, mSubject, query, mInFlight.get_token()),
            [token](ShareLinkFlow& flow, SearchReply reply) {
                flow.searched(token, std::move(reply));
            });
}

void ShareLinkFlow::searched(int64_t token, SearchReply reply) {
    if (token != mToken) {
        return;
    }
    if (reply.rateLimited) {
        setSearchLoading(false);
        fail(QString::fromUtf8(kRateLimitedMessage), true);
        return;
    }
    // Results go in before loading ends, so a slot on `searchLoadingChanged` reads the new list.
    // An empty list is not a failure: the stage stays as it is.
    setSearchResults(std::move(reply.choices));
    setSearchLoading(false);
}

// Takes the choice by value because callers pass an element of `mSearchResults` or `mLastPick`
// itself, and both can change later. The lambda carries a copy too, as the reply holds no
// candidate and the preview needs one.
void ShareLinkFlow::pick(ShareChoice choice) {
    mLastAction = Action::Pick;
    mLastPick = choice;
    setStage(Stage::Generating);
    setCanRetry(false);
    const int64_t token = nextRequest();
    deliver(QPointer<ShareLinkFlow>(this),
            correct(mClient, mSubject, choice, mInFlight.get_token()),
            [token, choice](ShareLinkFlow& flow, PickReply reply) {
                flow.picked(token, choice, std::move(reply));
            });
}

void ShareLinkFlow::pickAt(int index) {
    // With three results, 0 to 2 pick, while -1 and 3 do nothing.
    if (index >= 0 && static_cast<size_t>(index) < mSearchResults.size()) {
        pick(mSearchResults[static_cast<size_t>(index)]);
    }
}

void ShareLinkFlow::picked(int64_t token, const ShareChoice& choice, PickReply reply) {
    if (token != mToken) {
        return;
    }
    if (reply.rateLimited) {
        fail(QString::fromUtf8(kRateLimitedMessage), true);
    } else if (reply.link) {
        showPreview(choice, *reply.link);
    } else {
        // The link is also empty when the choice's type does not fit the subject, since `correct`
        // then sends nothing.
        fail(QString::fromUtf8(kPickFailedMessage), false);
    }
}

void ShareLinkFlow::retry() {
    switch (mLastAction) {
    case Action::Match:
        runMatch();
        break;
    case Action::Search:
        // `search` leaves the stage alone, so it is set here; otherwise a rate-limited search
        // would be repeated with the stage still at Failed.
        setStage(Stage::Searching);
        search();
        break;
    case Action::Pick:
        if (mLastPick) {
            pick(*mLastPick);
        }
        break;
    }
}

// The stopped source stays until `nextRequest` replaces it, so a second call does no more than
// raise the count.
void ShareLinkFlow::cancel() {
    ++mToken;
    mInFlight.request_stop();
}

// The stage comes last because the card model announces its link text and artwork with its stage
// signal, and a slot run then must find both in place. `runMatch` and `pick` go through Generating
// first, so a new preview is a real stage change.
void ShareLinkFlow::showPreview(std::optional<ShareChoice> choice, QUrl link) {
    setCandidate(std::move(choice));
    setLink(std::move(link));
    setCanRetry(false);
    setStage(Stage::Preview);
}

void ShareLinkFlow::fail(const QString& message, bool retry) {
    setFailedMessage(message);
    setCanRetry(retry);
    setStage(Stage::Failed);
}

// Like the setters below, stores before it signals, so a slot reads the new value, and stays
// silent when nothing changed.
void ShareLinkFlow::setStage(Stage stage) {
    if (stage != mStage) {
        mStage = stage;
        emit stageChanged();
    }
}

void ShareLinkFlow::setCandidate(std::optional<ShareChoice> candidate) {
    if (candidate != mCandidate) {
        mCandidate = std::move(candidate);
        emit candidateChanged();
    }
}

void ShareLinkFlow::setLink(std::optional<QUrl> link) {
    if (link != mLink) {
        mLink = std::move(link);
        emit linkChanged();
    }
}

void ShareLinkFlow::setFailedMessage(const QString& message) {
    if (message != mFailedMessage) {
        mFailedMessage = message;
        emit failedMessageChanged();
    }
}

void ShareLinkFlow::setCanRetry(bool canRetry) {
    if (canRetry != mCanRetry) {
        mCanRetry = canRetry;
        emit canRetryChanged();
    }
}

void ShareLinkFlow::setSearchResults(std::vector<ShareChoice> results) {
    if (results != mSearchResults) {
        mSearchResults = std::move(results);
        emit searchResultsChanged();
    }
}

void ShareLinkFlow::setSearchLoading(bool loading) {
    if (loading != mSearchLoading) {
        mSearchLoading = loading;
        emit searchLoadingChanged();
    }
}

// Static and fed by value: the arguments live in the coroutine's frame, so it does not depend on
// the flow still existing, and `song` and `album` point into that frame's subject.
QCoro::Task<ShareLinkFlow::MatchReply>
ShareLinkFlow::lookup(ShareLinkClient client, ShareSubject subject, std::stop_token stop) {
    MatchReply reply;
    try {
        if (const auto* song = std::get_if<ShareSubject::Song>(&subject.value)) {
            auto asking = client.match(song->title, song->artist, song->album, stop);
            auto found = co_await std::move(asking);
            if (found.candidate) {
                reply.choice = ShareChoice{std::move(*found.candidate)};
            }
            reply.link = std::move(found.url);
        } else {
            const auto* album = std::get_if<ShareSubject::Album>(&subject.value);
            auto asking =
                album ? client.catalogMatch(ShareKind::Album, album->title, album->artist,
                                            album->trackCount, stop)
                      : client.catalogMatch(ShareKind::Artist,
                                            std::get<ShareSubject::Artist>(subject.value).name,
                                            std::nullopt, std::nullopt, stop);
            auto found = co_await std::move(asking);
            if (found.candidate) {
                reply.choice = ShareChoice{std::move(*found.candidate)};
            }
            reply.link = std::move(found.url);
        }
    } catch (const ShareLinkClient::RateLimited&) {
        // `deliver` catches nothing, so the rate limit travels as a flag in an otherwise empty
        // reply.
        reply = MatchReply{};
        reply.rateLimited = true;
    }
    co_return reply;
}

QCoro::Task<ShareLinkFlow::SearchReply> ShareLinkFlow::find(ShareLinkClient client,
                                                            ShareSubject subject, std::string query,
                                                            std::stop_token stop) {
    SearchReply reply;
    try {
        if (std::holds_alternative<ShareSubject::Song>(subject.value)) {
            auto asking = client.search(query, stop);
            reply.choices = choicesOf(co_await std::move(asking));
        } else {
            const ShareKind kind = std::holds_alternative<ShareSubject::Album>(subject.value)
                                       ? ShareKind::Album
                                       : ShareKind::Artist;
            auto asking = client.catalogSearch(kind, query, stop);
            reply.choices = choicesOf(co_await std::move(asking));
        }
    } catch (const ShareLinkClient::RateLimited&) {
        reply = SearchReply{};
        reply.rateLimited = true;
    }
    co_return reply;
}

// A song subject goes with a `ShareCandidate`, an album or artist with a `CatalogCandidate`; any
// other pairing sends nothing and returns an empty link, which `picked` reports as a failure.
QCoro::Task<ShareLinkFlow::PickReply> ShareLinkFlow::correct(ShareLinkClient client,
                                                             ShareSubject subject,
                                                             ShareChoice choice,
                                                             std::stop_token stop) {
    PickReply reply;
    const auto* song = std::get_if<ShareSubject::Song>(&subject.value);
    const auto* songChoice = std::get_if<ShareCandidate>(&choice.value);
    const auto* catalogChoice = std::get_if<CatalogCandidate>(&choice.value);
    try {
        if (song && songChoice) {
            auto asking = client.correct(song->title, song->artist, song->album, *songChoice, stop);
            reply.link = co_await std::move(asking);
        } else if (!song && catalogChoice) {
            // The candidate's own kind is not compared with the subject's: the service decides.
            const auto* album = std::get_if<ShareSubject::Album>(&subject.value);
            auto asking =
                album ? client.catalogCorrect(ShareKind::Album, album->title, album->artist,
                                              *catalogChoice, stop)
                      : client.catalogCorrect(ShareKind::Artist,
                                              std::get<ShareSubject::Artist>(subject.value).name,
                                              std::nullopt, *catalogChoice, stop);
            reply.link = co_await std::move(asking);
        }
    } catch (const ShareLinkClient::RateLimited&) {
        reply.link.reset();
        reply.rateLimited = true;
    }
    co_return reply;
}

} // namespace vorrata
