/*
 * Picks the library's copy of a shared song, and turns the stage of the song model into the texts,
 * artwork and buttons that an add-link card shows. The card keeps no stage of its own: its getters
 * read the song model afresh, and a stage change there comes out as one stageChanged for the whole
 * view. A press goes to the song model, the owner's actions or the opener. After dismiss, loads,
 * presses and the timed close do nothing, while close merely asks the owner and leaves the
 * dismissed flag alone.
 */
#include "ui/sharing/AddLinkCardModel.h"

#include "base/UnicodeText.h"
#include "playback/LoopClock.h"
#include "sharing/WishlistLinks.h"
#include "sharing/WishlistSearch.h"
#include "ui/sharing/ShareLinkCardModel.h"
#include "ui/sharing/UrlOpener.h"

#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace vorrata {

namespace AddLinkCard {

// Tracks are matched by keys built from their texts, not by ids. The walk ends at the first
// full-key match; without one, the name matches gathered on the way are sorted and the first is
// copied out. An empty library, or one with neither kind of match, gives none.
std::optional<Track> findInLibrary(const ShareInfo& song, const std::vector<Track>& tracks) {
    const std::string fullKey = WishlistSearch::songKey(song.title, song.artist, song.album);
    const std::string nameKey = WishlistLinks::titleArtistKey(song.title, song.artist);
    struct Candidate {
        std::string album;
        int64_t number;
        const Track* track;
    };
    std::vector<Candidate> candidates;
    // One walk serves both rules: a full-key match anywhere wins over every name match.
    for (const Track& track : tracks) {
        if (WishlistSearch::songKey(track.title, track.artistName, track.albumName) == fullKey) {
            return track;
        }
        if (WishlistLinks::titleArtistKey(track.title, track.artistName) == nameKey) {
            // The album is lower-cased and normalised once here rather than in each comparison of
            // the sort. The pointer refers into `tracks`, which must stay unchanged until the copy
            // at the end.
            candidates.push_back(
                Candidate{toNfc(toLowerCase(track.albumName)), track.trackNumber.value_or(0), &track});
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // std::string compares bytes, and UTF-8 bytes sort as their code points do.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         // Album decides before number: "b" 1, "a" 3 and an "a" track without a
                         // number sort as "a" 0, "a" 3, "b" 1, so the unnumbered track is
                         // returned.
                         if (a.album != b.album) {
                             return a.album < b.album;
                         }
                         return a.number < b.number;
                     });
    return *candidates.front().track;
}

} // namespace AddLinkCard

namespace {

using Song = SharedSongCardModel;

QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

AddLinkCardModel::AddLinkCardModel(SharedSongCardModel* song, Actions actions, UrlOpener& opener,
                                   LoopClock& clock, bool allowLoopbackHttp, QObject* parent)
    : QObject(parent), mSong(song), mActions(std::move(actions)), mOpener(opener), mClock(clock),
      mAllowLoopbackHttp(allowLoopbackHttp) {
    // As a child, the song model is deleted by the QObject base after this class's destructor body
    // has run, so dismiss can still call it there.
    mSong->setParent(this);
    connect(mSong, &SharedSongCardModel::stageChanged, this, &AddLinkCardModel::stageMoved);
}

AddLinkCardModel::~AddLinkCardModel() {
    dismiss();
}

QString AddLinkCardModel::stageName() const {
    // The index of the stage's variant picks the name, so this order has to follow the
    // alternatives of Song::Stage: index 0 reads "ready", index 3 "adding". A stage added or moved
    // there needs the same change here, or the index picks a wrong name or runs past the end.
    static constexpr const char* names[] = {"ready",  "inLibrary", "loading", "adding",
                                            "added",  "signedOut", "failed",  "addFailed"};
    return QString::fromLatin1(names[mSong->stage().index()]);
}

bool AddLinkCardModel::preferredLinkKnown() const {
    if (mSong->openLink()) {
        return true;
    }
    // Keeps the answer true when openLink gives nothing but the last song looked up has a
    // preferred link; buttons() reads the same source while adding.
    const auto& known = mSong->knownInfo();
    return known && known->preferredLink().has_value();
}

QString AddLinkCardModel::title() const {
    const Song::Stage& stage = mSong->stage();
    if (std::holds_alternative<Song::InLibrary>(stage)) {
        return QStringLiteral("In your library");
    }
    // Calling the song missing takes both a stage that offers it and a preferred link. Without the
    // link these stages ask the plain question, as Loading, Added, SignedOut and Failed do.
    const bool offersSong = std::holds_alternative<Song::Ready>(stage) ||
                            std::holds_alternative<Song::Adding>(stage) ||
                            std::holds_alternative<Song::AddFailed>(stage);
    if (offersSong && preferredLinkKnown()) {
        return QStringLiteral("Not in your library");
    }
    return QStringLiteral("Add to wishlist?");
}

bool AddLinkCardModel::loading() const {
    return std::holds_alternative<Song::Loading>(mSong->stage());
}

// The pointer leads into the song model's own state, so use it at once and don't keep it across a
// stage change. Loading, Added, SignedOut and Failed give null, which empties the song's texts and
// artwork.
const ShareInfo* AddLinkCardModel::shownSong() const {
    const Song::Stage& stage = mSong->stage();
    if (const auto* ready = std::get_if<Song::Ready>(&stage)) {
        return &ready->info;
    }
    if (const auto* found = std::get_if<Song::InLibrary>(&stage)) {
        return &found->info;
    }
    // Both stages take the song from the last lookup, so it can stay on show during an add and
    // after one fails.
    if (std::holds_alternative<Song::Adding>(stage) ||
        std::holds_alternative<Song::AddFailed>(stage)) {
        return mSong->knownInfo() ? &*mSong->knownInfo() : nullptr;
    }
    return nullptr;
}

bool AddLinkCardModel::showsSong() const {
    return shownSong() != nullptr;
}

QString AddLinkCardModel::songTitle() const {
    const ShareInfo* song = shownSong();
    return song ? qtText(song->title) : QString();
}

QString AddLinkCardModel::songArtist() const {
    const ShareInfo* song = shownSong();
    return song ? qtText(song->artist) : QString();
}

QString AddLinkCardModel::songAlbum() const {
    const ShareInfo* song = shownSong();
    return song && song->album ? qtText(*song->album) : QString();
}

QUrl AddLinkCardModel::artwork() const {
    const ShareInfo* song = shownSong();
    return song ? ShareLinkCardModel::artworkFor(song->artworkUrl, kArtworkPixels,
                                                 mAllowLoopbackHttp)
                : QUrl();
}

// Ready, InLibrary and Adding give an empty text; in those stages shownSong can supply the content
// instead.
QString AddLinkCardModel::message() const {
    const Song::Stage& stage = mSong->stage();
    if (std::holds_alternative<Song::Loading>(stage)) {
        return QStringLiteral("Looking it up");
    }
    if (std::holds_alternative<Song::AddFailed>(stage)) {
        return QStringLiteral("Couldn't add that song.");
    }
    if (std::holds_alternative<Song::Added>(stage)) {
        return QStringLiteral("Added to your wishlist.");
    }
    if (std::holds_alternative<Song::SignedOut>(stage)) {
        return QStringLiteral("Sign in to Vorrata to use your wishlist.");
    }
    if (std::holds_alternative<Song::Failed>(stage)) {
        return QStringLiteral("Couldn't find that song right now.");
    }
    return {};
}

QString AddLinkCardModel::closeLabel() const {
    return std::holds_alternative<Song::Added>(mSong->stage()) ? QStringLiteral("Done")
                                                               : QStringLiteral("Cancel");
}

// Positions are the contract with the view: buttonItems hands the buttons out in this order and
// press takes an index into it. Loading, Added and SignedOut have none.
std::vector<AddLinkCardModel::Button> AddLinkCardModel::buttons() const {
    const Song::Stage& stage = mSong->stage();
    const auto openIn = [](const ShareInfoLink& link, bool enabled) {
        return Button{QStringLiteral("Open in ") + qtText(link.label), true, enabled,
                      enabled ? Action::Open : Action::None};
    };
    if (std::holds_alternative<Song::Ready>(stage) ||
        std::holds_alternative<Song::AddFailed>(stage)) {
        // With a link, opening is the filled button and adding the unfilled one. This holds after
        // a failed add too, where the first button calls add again and not retry.
        if (const auto link = mSong->openLink()) {
            return {Button{QStringLiteral("Add to wishlist"), false, true, Action::Add},
                    openIn(*link, true)};
        }
        if (std::holds_alternative<Song::Ready>(stage)) {
            return {Button{QStringLiteral("Add"), true, true, Action::Add}};
        }
        return {Button{QStringLiteral("Try again"), true, true, Action::Retry}};
    }
    if (std::holds_alternative<Song::InLibrary>(stage)) {
        return {Button{QStringLiteral("Play"), true, true, Action::Play}};
    }
    if (std::holds_alternative<Song::Adding>(stage)) {
        const auto& known = mSong->knownInfo();
        // The same two positions and fills as before the press, both disabled, so the footer keeps
        // its shape during the add.
        if (const auto link = known ? known->preferredLink() : std::nullopt) {
            return {Button{QStringLiteral("Adding"), false, false, Action::None},
                    openIn(*link, false)};
        }
        return {Button{QStringLiteral("Adding"), true, false, Action::None}};
    }
    if (std::holds_alternative<Song::Failed>(stage)) {
        return {Button{QStringLiteral("Try again"), true, true, Action::Retry}};
    }
    return {};
}

QVariantList AddLinkCardModel::buttonItems() const {
    QVariantList items;
    for (const Button& button : buttons()) {
        // The action is left out: the view sends back an index, and press looks the action up
        // itself.
        items.append(QVariantMap{{QStringLiteral("label"), button.label},
                                 {QStringLiteral("filled"), button.filled},
                                 {QStringLiteral("enabled"), button.enabled}});
    }
    return items;
}

void AddLinkCardModel::start() {
    if (!mDismissed) {
        mSong->load();
    }
}

void AddLinkCardModel::press(int index) {
    // The buttons are built anew, so an index from an outdated view is judged by the stage now in
    // force: 1 opens the link in Ready with a link, but lies outside the single button of
    // InLibrary and is dropped.
    const std::vector<Button> shown = buttons();
    if (mDismissed || index < 0 || static_cast<size_t>(index) >= shown.size() ||
        !shown[static_cast<size_t>(index)].enabled) {
        return;
    }
    switch (shown[static_cast<size_t>(index)].action) {
    case Action::Add:
        mSong->add();
        break;
    case Action::Retry:
        mSong->retry();
        break;
    case Action::Play:
        if (const auto track = mSong->libraryMatch(); track && mActions.play) {
            mActions.play(*track);
        }
        break;
    case Action::Open:
        openPreferred();
        break;
    case Action::None:
        break;
    }
}

void AddLinkCardModel::openPreferred() {
    const auto link = mSong->openLink();
    if (!link) {
        return;
    }
    // Only web links leave the program: a file: or custom-scheme link from the service could
    // otherwise start whatever program the desktop holds for it.
    if (openWebLink(mOpener, QUrl(qtText(link->url), QUrl::StrictMode))) {
        // When openWebLink returns false the card stays, so the song can still be added from it.
        close();
    }
}

void AddLinkCardModel::close() {
    if (mActions.close) {
        mActions.close();
    }
}

void AddLinkCardModel::dismiss() {
    if (!mDismissed) {
        // Set before the cancel, so a stage change raised by it cannot start the closing timer.
        // The flag also lets the view dismiss the card and the destructor do so again without a
        // second cancel.
        mDismissed = true;
        mSong->cancel();
    }
}

void AddLinkCardModel::stageMoved() {
    // Sent before the check below, so a listener that dismisses the card during this signal also
    // prevents the timer.
    emit stageChanged();
    if (!std::holds_alternative<Song::Added>(mSong->stage()) || mDismissed) {
        return;
    }
    // The close belongs to this card's link: once another link has taken the card's place,
    // or the card has gone, the timer closes nothing.
    const AddLinkTarget target = mSong->target();
    // Say link A was added and link B becomes pending 500 ms later: at 1200 ms isPending(A) is
    // false and B's card stays. Had A been opened again in a new card, this card's dismissed flag
    // would stop the close.
    mClock.callAfter(kCloseAfterAdd, this, [this, target] {
        if (!mDismissed && mActions.isPending && mActions.isPending(target)) {
            close();
        }
    });
}

} // namespace vorrata
