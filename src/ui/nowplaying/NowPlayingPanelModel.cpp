/*
 * Works out what the now-playing panel shows and the least height it needs. Track texts, badge and
 * position line are read from the player on demand, while measured heights come in through the
 * setters. A change of heights, track or offer runs `report`, which announces a new minimum
 * height, though not before `componentComplete`. The chosen tab is kept in memory and read from
 * and written to the settings store on the global thread pool. Those tasks share ownership of the
 * database owner but watch the panel weakly, so the panel may be destroyed while one runs.
 */
#include "ui/nowplaying/NowPlayingPanelModel.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/SettingsStore.h"
#include "library/AudioInfo.h"
#include "playback/Player.h"
#include "ui/nowplaying/PickupOffers.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"
#include "ui/kit/Repoint.h"

#include <QThreadPool>

#include <exception>
#include <utility>

namespace vorrata {

namespace {

// Reading and writing share this key; under a new name, the choice already stored would no longer
// be found.
constexpr const char* kTabKey = "now_playing_tab";

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The settings store is best effort: any failure reads as no value and writes nothing, as does
// a panel not yet given its library.
std::optional<std::string> readStoredTab(const std::shared_ptr<DatabaseOwner>& owner) {
    if (!owner) {
        return std::nullopt;
    }
    try {
        return owner->store<SettingsStore>().setting(kTabKey);
    } catch (const std::exception&) {
        logCaught("NowPlayingPanelModel", "reading the stored tab failed; keeping the shown one");
        return std::nullopt;
    }
}

void storeTab(const std::shared_ptr<DatabaseOwner>& owner, const std::string& raw) {
    if (!owner) {
        return;
    }
    try {
        owner->store<SettingsStore>().setSetting(kTabKey, raw);
    } catch (const std::exception&) {
        // Only the next start loses the choice; the panel shows it now regardless.
        logCaught("NowPlayingPanelModel", "storing the tab failed");
    }
}

// The parameters are taken by value because the caller does not wait: they must live in the
// coroutine's frame past the first suspension. The shared owner keeps the database open to the
// write even if the library model goes away meanwhile.
QCoro::Task<> storeInBackground(QPointer<NowPlayingPanelModel> self,
                                std::shared_ptr<DatabaseOwner> owner, std::string raw) {
    auto stored =
        Background::run(QThreadPool::globalInstance(),
                        [owner = std::move(owner), raw = std::move(raw)] { storeTab(owner, raw); });
    co_await std::move(stored);
    // The panel may have been destroyed during the write. The signal says that the attempt is
    // over, not that it succeeded, since `storeTab` swallows failures.
    if (self) {
        emit self->tabStoreFinished();
    }
}

QCoro::Task<> restoreInBackground(QPointer<NowPlayingPanelModel> self,
                                  std::shared_ptr<DatabaseOwner> owner,
                                  std::function<void(const std::optional<std::string>&)> apply) {
    auto read = Background::run(QThreadPool::globalInstance(),
                                [owner = std::move(owner)] { return readStoredTab(owner); });
    const std::optional<std::string> raw = co_await std::move(read);
    // This check must stay ahead of `apply`, whose closure holds a bare `this` of the same panel.
    if (!self) {
        co_return;
    }
    apply(raw);
    // Sent after `apply`, so a listener already sees the restored tab, and also when nothing was
    // stored.
    emit self->tabRestoreFinished();
}

} // namespace

NowPlayingPanelModel::NowPlayingPanelModel(QObject* parent) : QObject(parent) {
    // These three signals cover every input of `minimumHeight`. Slots run in the order they were
    // connected, so `report` has updated the minimum height before `layoutChanged` goes out for
    // the same change.
    connect(this, &NowPlayingPanelModel::heightsChanged, this, &NowPlayingPanelModel::report);
    connect(this, &NowPlayingPanelModel::hasOfferChanged, this, &NowPlayingPanelModel::report);
    connect(this, &NowPlayingPanelModel::trackChanged, this, &NowPlayingPanelModel::report);
    for (auto changed :
         {&NowPlayingPanelModel::heightsChanged, &NowPlayingPanelModel::hasOfferChanged,
          &NowPlayingPanelModel::trackChanged}) {
        connect(this, changed, this, &NowPlayingPanelModel::layoutChanged);
    }
}

NowPlayingPanelModel::~NowPlayingPanelModel() = default;

Player* NowPlayingPanelModel::player() const {
    return mPlayer.data();
}

void NowPlayingPanelModel::setPlayer(Player* player) {
    if (!repoint(mPlayer, player, this)) {
        return;
    }
    if (mPlayer) {
        connect(mPlayer, &Player::currentTrackChanged, this, [this] {
            // Through the constructor's connections this also rechecks the minimum height, which
            // depends on whether there is a track.
            emit trackChanged();
            emit badgeChanged();
        });
        // The line is built from the current index and the queue's size, so either change makes it
        // stale.
        connect(mPlayer, &Player::queueChanged, this, &NowPlayingPanelModel::positionLineChanged);
        connect(mPlayer, &Player::currentIndexChanged, this,
                &NowPlayingPanelModel::positionLineChanged);
    }
    // Sent for a null player as well, so that the texts empty and the height is worked out again
    // without a track.
    emit playerChanged();
    emit trackChanged();
    emit badgeChanged();
    emit positionLineChanged();
}

LibraryModel* NowPlayingPanelModel::library() const {
    return mLibrary.data();
}

void NowPlayingPanelModel::setLibrary(LibraryModel* library) {
    if (!repoint(mLibrary, library, this)) {
        return;
    }
    if (mLibrary) {
        connect(mLibrary, &LibraryModel::showAudioInfoChanged, this,
                &NowPlayingPanelModel::badgeChanged);
    }
    emit libraryChanged();
    emit badgeChanged();
}

QObject* NowPlayingPanelModel::offers() const {
    return mOffers.data();
}

void NowPlayingPanelModel::setOffers(QObject* offers) {
    if (!repoint(mOffers, offers, this)) {
        return;
    }
    if (mOffers) {
        // An offer coming or going changes the minimum height and whether the section shows; both
        // follow from `hasOfferChanged`.
        connect(mOffers, &PickupOffers::changed, this, &NowPlayingPanelModel::hasOfferChanged);
    }
    emit offersChanged();
    emit hasOfferChanged();
}

bool NowPlayingPanelModel::hasTrack() const {
    return mPlayer && mPlayer->currentTrack().has_value();
}

// Defines one text getter. The expression may use `track`, which is bound only after `hasTrack`
// has passed; without a track the getter returns an empty string. The reference is good only
// within the call, so the expression must produce a QString of its own.
#define VORRATA_TRACK_FIELD(name, expression)                                                      \
    QString NowPlayingPanelModel::name() const {                                                   \
        if (!hasTrack()) {                                                                         \
            return {};                                                                             \
        }                                                                                          \
        const Track& track = *mPlayer->currentTrack();                                             \
        return expression;                                                                         \
    }

VORRATA_TRACK_FIELD(songId, qt(track.id))
VORRATA_TRACK_FIELD(title, qt(track.title))
VORRATA_TRACK_FIELD(artistLine, qt(NowPlayingRules::artistLine(track.artistName)))
VORRATA_TRACK_FIELD(artistId, qt(track.artistId))
VORRATA_TRACK_FIELD(albumName, qt(track.albumName))
VORRATA_TRACK_FIELD(albumId, qt(track.albumId))
VORRATA_TRACK_FIELD(artPath, track.albumArtPath ? qt(*track.albumArtPath) : QString())

#undef VORRATA_TRACK_FIELD

QString NowPlayingPanelModel::badge() const {
    // The `hasTrack` test also guards the dereference of the player and its track below.
    if (!mLibrary || !mLibrary->showAudioInfo() || !hasTrack()) {
        return {};
    }
    const Track& track = *mPlayer->currentTrack();
    return qt(AudioInfo::label(track.mimeType, track.bitrate));
}

QString NowPlayingPanelModel::positionLine() const {
    if (!mPlayer) {
        return {};
    }
    return qt(NowPlayingRules::positionLine(mPlayer->currentIndex(), mPlayer->queue().size()));
}

QString NowPlayingPanelModel::tab() const {
    // The raw form is the one `selectTab` accepts and the settings store keeps, so the three must
    // stay in agreement.
    return qt(std::string(NowPlayingRules::rawTab(mTab)));
}

QString NowPlayingPanelModel::tabTitle() const {
    return mTab == NowPlayingTab::Lyrics ? QStringLiteral("Lyrics") : QStringLiteral("Up Next");
}

void NowPlayingPanelModel::setHeaderHeight(double value) {
    // Setting an equal height stays silent, which keeps a view that writes its measurement back
    // from setting off another round of layout.
    if (value != mHeaderHeight) {
        mHeaderHeight = value;
        emit heightsChanged();
    }
}

void NowPlayingPanelModel::setFixedContentHeight(double value) {
    if (value != mFixedContentHeight) {
        mFixedContentHeight = value;
        emit heightsChanged();
    }
}

// Counts towards the minimum height only while there is an offer.
void NowPlayingPanelModel::setCardHeight(double value) {
    if (value != mCardHeight) {
        mCardHeight = value;
        emit heightsChanged();
    }
}

// Not an input of `minimumHeight`, so a change of this alone moves the section and the offer but
// reports no new minimum. Feeding it in there would let the panel's size drive its own minimum.
void NowPlayingPanelModel::setContentHeight(double value) {
    if (value != mContentHeight) {
        mContentHeight = value;
        emit heightsChanged();
    }
}

bool NowPlayingPanelModel::hasOffer() const {
    return mOffers && mOffers->hasOffer();
}

bool NowPlayingPanelModel::sectionShown() const {
    return hasTrack() && showsSection(mContentHeight);
}

double NowPlayingPanelModel::offerTop() const {
    return NowPlayingRules::offerTop(mContentHeight, mFixedContentHeight, hasTrack(), mCardHeight);
}

int NowPlayingPanelModel::minimumHeight() const {
    // Without an offer the card height is passed as absent rather than as its last measured value,
    // so a card no longer shown reserves no room.
    return NowPlayingRules::minimumHeight(mHeaderHeight, mFixedContentHeight, hasTrack(),
                                          hasOffer() ? std::optional<double>(mCardHeight)
                                                     : std::nullopt);
}

bool NowPlayingPanelModel::showsSection(double height) const {
    // An offer hides the section at any height; only without one does the height decide.
    return !hasOffer() && NowPlayingRules::showsSection(height, mFixedContentHeight);
}

void NowPlayingPanelModel::selectTab(const QString& raw) {
    const auto tab = NowPlayingRules::tabFromRaw(raw.toStdString());
    // Unknown text and the tab already shown end here, with no signal and no write.
    if (!tab || *tab == mTab) {
        return;
    }
    mTab = *tab;
    // The view switches at once, without waiting for the write. With no library the owner is null:
    // nothing is stored, yet `tabStoreFinished` still comes.
    emit tabChanged();
    storeInBackground(QPointer<NowPlayingPanelModel>(this), libraryOwner(),
                      std::string(NowPlayingRules::rawTab(*tab)));
}

void NowPlayingPanelModel::restoreTab() {
    // Capturing `this` is sound only because `restoreInBackground` tests its weak pointer before
    // calling the closure.
    restoreInBackground(QPointer<NowPlayingPanelModel>(this), libraryOwner(),
                        [this](const std::optional<std::string>& raw) { applyRestored(raw); });
}

void NowPlayingPanelModel::applyRestored(const std::optional<std::string>& raw) {
    // A missing or unrecognised value leaves the shown tab alone. A restored tab is not written
    // back, as it came from the store.
    const auto tab = raw ? NowPlayingRules::tabFromRaw(*raw) : std::nullopt;
    if (tab && *tab != mTab) {
        mTab = *tab;
        emit tabChanged();
    }
}

void NowPlayingPanelModel::acceptOffer() {
    if (mOffers) {
        mOffers->accept();
    }
}

void NowPlayingPanelModel::declineOffer() {
    if (mOffers) {
        mOffers->decline();
    }
}

void NowPlayingPanelModel::componentComplete() {
    // Must be set before `report`, which returns early until then. Heights assigned while the
    // component is being built thus lead to one report here instead of one each.
    mComplete = true;
    report();
    restoreTab();
}

void NowPlayingPanelModel::report() {
    if (!mComplete) {
        return;
    }
    // Compared as a whole number, so changes in the measured heights that come to the same minimum
    // are not announced.
    const int height = minimumHeight();
    if (mReported == height) {
        return;
    }
    // Recorded before the signals, so a slot that changes a height and re-enters `report` compares
    // with the value being announced.
    mReported = height;
    emit minimumHeightChanged();
    emit minimumHeightReported(height);
}

std::shared_ptr<DatabaseOwner> NowPlayingPanelModel::libraryOwner() const {
    // Null without a library, which the tab's read and write treat as having no store.
    return mLibrary ? mLibrary->owner() : nullptr;
}

} // namespace vorrata
