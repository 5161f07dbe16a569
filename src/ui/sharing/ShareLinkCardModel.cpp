/*
 * Presents a link-finding flow as a share card, with its headings, link text, artwork and the
 * copy, mail and browser ways out. The flow decides the stage; the card adds its own flags for
 * copied, finished, open menu and dismissed. start hands the target's subject to the flow, whose
 * signals come back as stageChanged. A copy or a share marks the card finished for good, which
 * turns Cancel into Done. Once it is dismissed, copying and sharing do nothing and the menu cannot
 * open.
 */
#include "ui/sharing/ShareLinkCardModel.h"

#include "net/OnlineServices.h"
#include "playback/LoopClock.h"
#include "ui/sharing/UrlOpener.h"

#include <QPointer>

#include <utility>

namespace vorrata {

ShareLinkCardModel::ShareLinkCardModel(ShareTarget target, ShareLinkClient client,
                                       Clipboard& clipboard, UrlOpener& opener, LoopClock& clock,
                                       bool allowLoopbackHttp, QObject* parent)
    : QObject(parent), mTarget(std::move(target)), mFlow(std::move(client)), mClipboard(clipboard),
      mOpener(opener), mClock(clock), mAllowLoopbackHttp(allowLoopbackHttp) {
    // Four flow signals feed one, so whatever is bound to stageChanged is reread whichever of them
    // fired.
    for (const auto signal : {&ShareLinkFlow::stageChanged, &ShareLinkFlow::canRetryChanged,
                              &ShareLinkFlow::linkChanged, &ShareLinkFlow::candidateChanged}) {
        connect(&mFlow, signal, this, &ShareLinkCardModel::stageChanged);
    }
    // The menu acts on the link offered in Preview; without this it could stay open over another
    // stage.
    connect(&mFlow, &ShareLinkFlow::stageChanged, this, [this] {
        if (!showsLinkButtons()) {
            setMenuOpen(false);
        }
    });
}

// The flow member still exists here, so it can be cancelled before it is destroyed.
ShareLinkCardModel::~ShareLinkCardModel() {
    dismiss();
}

QString ShareLinkCardModel::closeLabel() const {
    return mFinished ? QStringLiteral("Done") : QStringLiteral("Cancel");
}

QString ShareLinkCardModel::copyLabel() const {
    return mCopied ? QStringLiteral("Copied") : QStringLiteral("Copy link");
}

QString ShareLinkCardModel::heading() const {
    switch (mFlow.stage()) {
    case ShareLinkFlow::Stage::Generating:
        return QStringLiteral("Finding the link");
    case ShareLinkFlow::Stage::Preview:
        return QStringLiteral("Share this link?");
    case ShareLinkFlow::Stage::Failed:
        // A failure without a retry reads as there being no link; showsRetry makes the same test,
        // so heading and button agree.
        return mFlow.canRetry() ? QStringLiteral("Couldn't get the link")
                                : QStringLiteral("No link found");
    case ShareLinkFlow::Stage::Searching:
        return searchTitle();
    }
    return {};
}

bool ShareLinkCardModel::showsLinkButtons() const noexcept {
    return mFlow.stage() == ShareLinkFlow::Stage::Preview;
}

bool ShareLinkCardModel::showsRetry() const noexcept {
    return mFlow.stage() == ShareLinkFlow::Stage::Failed && mFlow.canRetry();
}

QString ShareLinkCardModel::wrongPrompt() const {
    return QString::fromStdString(mTarget.subject().wrongPrompt());
}

QString ShareLinkCardModel::searchTitle() const {
    return QString::fromStdString(mTarget.subject().searchTitle());
}

QString ShareLinkCardModel::searchPlaceholder() const {
    if (std::holds_alternative<Track>(mTarget.value)) {
        return QStringLiteral("Title and artist");
    }
    if (std::holds_alternative<Album>(mTarget.value)) {
        return QStringLiteral("Album and artist");
    }
    // Whatever is neither a track nor an album is taken as an artist, so a further kind of target
    // needs its own case above.
    return QStringLiteral("Artist name");
}

QString ShareLinkCardModel::linkText() const {
    // Full encoding keeps the text plain ASCII: an é in the path becomes %C3%A9. The clipboard and
    // the mail body both take this form.
    return mFlow.linkValue() ? mFlow.linkValue()->toString(QUrl::FullyEncoded) : QString();
}

QUrl ShareLinkCardModel::artworkFor(const std::optional<std::string>& address, int pixels,
                                    bool allowLoopbackHttp) {
    if (!address) {
        return {};
    }
    const auto url = ShareLinkClient::artworkURL(*address, pixels);
    // Only what the remote image cache may fetch: no file:, data: or other local addresses.
    if (!url || !isAllowedAddress(*url, allowLoopbackHttp)) {
        return {};
    }
    return *url;
}

QUrl ShareLinkCardModel::candidateArtwork() const {
    const auto& candidate = mFlow.candidate();
    return candidate
               ? artworkFor(candidate->artworkUrl(), kCandidateArtworkPixels, mAllowLoopbackHttp)
               : QUrl();
}

QUrl ShareLinkCardModel::resultArtwork(int index) const {
    const auto& results = mFlow.searchResults();
    // Guards against an index from an earlier, longer result list.
    if (index < 0 || static_cast<size_t>(index) >= results.size()) {
        return {};
    }
    return artworkFor(results[static_cast<size_t>(index)].artworkUrl(), kResultArtworkPixels,
                      mAllowLoopbackHttp);
}

QStringList ShareLinkCardModel::shareMenuEntries() const {
    // Positions matter: chooseShare takes 0 as mail and 1 as the browser, so a new order here
    // needs the same change there.
    return {QStringLiteral("Send by Email\u2026"), QStringLiteral("Open in Browser")};
}

void ShareLinkCardModel::start() {
    mFlow.start(mTarget.subject());
}

void ShareLinkCardModel::copyLink() {
    if (mDismissed || !mFlow.linkValue()) {
        return;
    }
    mClipboard.setText(linkText());
    finish();
    setCopied(true);
    // Each copy gets its own number. If two quick copies take 4 and 5, the first timer finds 5 and
    // leaves the label, and the second resets it, so "Copied" lasts its full time after the latest
    // copy.
    const int64_t generation = ++mCopyGeneration;
    mClock.callAfter(kCopiedFor, this, [this, generation] {
        if (generation == mCopyGeneration) {
            setCopied(false);
        }
    });
}

void ShareLinkCardModel::setMenuOpen(bool open) {
    // A request to open counts only in Preview on a card not yet dismissed; a request to close
    // passes at any time.
    open = open && !mDismissed && showsLinkButtons();
    if (open != mMenuOpen) {
        mMenuOpen = open;
        emit menuOpenChanged();
    }
}

void ShareLinkCardModel::chooseShare(int entry) {
    setMenuOpen(false);
    if (mDismissed || !mFlow.linkValue()) {
        return;
    }
    const QUrl& link = *mFlow.linkValue();
    if (entry == 0) {
        // The link is encoded once more so that its own & or # cannot end the body: a=1&b=2 turns
        // into a%3D1%26b%3D2, and decoding the body once gives the link back.
        mOpener.open(QUrl(QStringLiteral("mailto:?body=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(linkText())),
                          QUrl::StrictMode));
        finish();
    } else if (entry == 1) {
        // A link that openWebLink turns down does not change Cancel into Done.
        if (openWebLink(mOpener, link)) {
            finish();
        }
    }
}

void ShareLinkCardModel::dismiss() {
    if (mDismissed) {
        return;
    }
    mDismissed = true;
    mFlow.cancel();
    // Outdates a waiting copy timer, whose callback then changes nothing on the dismissed card.
    ++mCopyGeneration;
}

void ShareLinkCardModel::setCopied(bool copied) {
    if (copied != mCopied) {
        mCopied = copied;
        emit copiedChanged();
    }
}

void ShareLinkCardModel::finish() {
    if (!mFinished) {
        mFinished = true;
        emit finishedChanged();
    }
}

} // namespace vorrata
