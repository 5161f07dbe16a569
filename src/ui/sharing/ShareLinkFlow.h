#pragma once

#include "sharing/ShareLinkClient.h"
#include "sharing/ShareRecords.h"
#include "sharing/ShareSubject.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace vorrata {

/**
 * Asks the share service for a link to one subject, shows what it matched, and lets the user
 * search the catalogue and pick the right item instead. Every request carries the value of a
 * counter that each new request and `cancel` raise; a reply whose value is no longer current
 * changes nothing. Main thread only.
 */
class ShareLinkFlow final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool hasCandidate READ hasCandidate NOTIFY candidateChanged)
    Q_PROPERTY(QString candidateTitle READ candidateTitle NOTIFY candidateChanged)
    Q_PROPERTY(QString candidateSubtitle READ candidateSubtitle NOTIFY candidateChanged)
    Q_PROPERTY(QString candidateArtworkUrl READ candidateArtworkUrl NOTIFY candidateChanged)
    Q_PROPERTY(bool candidateIsArtist READ candidateIsArtist NOTIFY candidateChanged)
    Q_PROPERTY(QUrl link READ link NOTIFY linkChanged)
    Q_PROPERTY(QString failedMessage READ failedMessage NOTIFY failedMessageChanged)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY canRetryChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    /** Each result as {title, subtitle, artworkUrl, isArtist}, in the service's order. */
    Q_PROPERTY(QVariantList searchResultItems READ searchResultItems NOTIFY searchResultsChanged)
    Q_PROPERTY(bool searchLoading READ searchLoading NOTIFY searchLoadingChanged)

public:
    enum class Stage { Generating, Preview, Failed, Searching };
    Q_ENUM(Stage)

    static constexpr const char* kRateLimitedMessage =
        "Too many shares right now. Try again in a bit.";
    static constexpr const char* kPickFailedMessage = "Couldn't get a link for that one.";

    explicit ShareLinkFlow(ShareLinkClient client, QObject* parent = nullptr);
    /** Stops the request in flight, so its coroutines end with the flow. */
    ~ShareLinkFlow() override;
    ShareLinkFlow(const ShareLinkFlow&) = delete;
    ShareLinkFlow& operator=(const ShareLinkFlow&) = delete;

    [[nodiscard]] Stage stage() const noexcept { return mStage; }
    [[nodiscard]] const std::optional<ShareChoice>& candidate() const noexcept {
        return mCandidate;
    }
    [[nodiscard]] bool hasCandidate() const noexcept { return mCandidate.has_value(); }
    [[nodiscard]] QString candidateTitle() const;
    [[nodiscard]] QString candidateSubtitle() const;
    [[nodiscard]] QString candidateArtworkUrl() const;
    [[nodiscard]] bool candidateIsArtist() const noexcept;
    /** Empty while there is none. */
    [[nodiscard]] QUrl link() const { return mLink.value_or(QUrl()); }
    [[nodiscard]] const std::optional<QUrl>& linkValue() const noexcept { return mLink; }
    [[nodiscard]] QString failedMessage() const { return mFailedMessage; }
    [[nodiscard]] bool canRetry() const noexcept { return mCanRetry; }
    [[nodiscard]] QString searchQuery() const { return mSearchQuery; }
    /** Edits only the text; nothing is sent until `search`. */
    void setSearchQuery(const QString& query);
    [[nodiscard]] const std::vector<ShareChoice>& searchResults() const noexcept {
        return mSearchResults;
    }
    [[nodiscard]] QVariantList searchResultItems() const;
    [[nodiscard]] bool searchLoading() const noexcept { return mSearchLoading; }
    [[nodiscard]] const ShareSubject& subject() const noexcept { return mSubject; }

    /** Starts afresh for `subject` and asks for its match. */
    void start(ShareSubject subject);
    /** The correction search, filled with the subject's default query and run at once. */
    Q_INVOKABLE void openSearch();
    /** Searches the trimmed query; a blank one does nothing. */
    Q_INVOKABLE void search();
    void pick(ShareChoice choice);
    /** Picks the search result at `index`; out of range does nothing. */
    Q_INVOKABLE void pickAt(int index);
    /** Repeats the last match, search or pick, whatever the stage. */
    Q_INVOKABLE void retry();
    /** Drops every reply still to come and stops the running request. */
    Q_INVOKABLE void cancel();

signals:
    void stageChanged();
    void candidateChanged();
    void linkChanged();
    void failedMessageChanged();
    void canRetryChanged();
    void searchQueryChanged();
    void searchResultsChanged();
    void searchLoadingChanged();

private:
    enum class Action { Pick, Match, Search };
    struct MatchReply {
        std::optional<ShareChoice> choice;
        std::optional<QUrl> link;
        bool rateLimited = false;
    };
    struct SearchReply {
        std::vector<ShareChoice> choices;
        bool rateLimited = false;
    };
    struct PickReply {
        std::optional<QUrl> link;
        bool rateLimited = false;
    };

    void runMatch();
    void runSearch();
    /** Raises the counter and opens a new stop source for the request it starts. */
    int64_t nextRequest();
    void matched(int64_t token, MatchReply reply);
    void searched(int64_t token, SearchReply reply);
    void picked(int64_t token, const ShareChoice& choice, PickReply reply);
    void showPreview(std::optional<ShareChoice> choice, QUrl link);
    void fail(const QString& message, bool retry);

    void setStage(Stage stage);
    void setCandidate(std::optional<ShareChoice> candidate);
    void setLink(std::optional<QUrl> link);
    void setFailedMessage(const QString& message);
    void setCanRetry(bool canRetry);
    void setSearchResults(std::vector<ShareChoice> results);
    void setSearchLoading(bool loading);

    static QCoro::Task<MatchReply> lookup(ShareLinkClient client, ShareSubject subject,
                                          std::stop_token stop);
    static QCoro::Task<SearchReply> find(ShareLinkClient client, ShareSubject subject,
                                         std::string query, std::stop_token stop);
    static QCoro::Task<PickReply> correct(ShareLinkClient client, ShareSubject subject,
                                          ShareChoice choice, std::stop_token stop);

    ShareLinkClient mClient;
    Stage mStage = Stage::Generating;
    std::optional<ShareChoice> mCandidate;
    std::optional<QUrl> mLink;
    QString mFailedMessage;
    bool mCanRetry = false;
    QString mSearchQuery;
    std::vector<ShareChoice> mSearchResults;
    bool mSearchLoading = false;
    ShareSubject mSubject{ShareSubject::Song{}};
    int64_t mToken = 0;
    Action mLastAction = Action::Match;
    std::optional<ShareChoice> mLastPick;
    std::stop_source mInFlight{std::nostopstate};
};

} // namespace vorrata
