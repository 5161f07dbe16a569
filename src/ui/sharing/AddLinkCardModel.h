#pragma once

#include "library/Track.h"
#include "sharing/ShareRecords.h"
#include "ui/sharing/SharedSongCardModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vorrata {

class LoopClock;
class UrlOpener;

namespace AddLinkCard {

/**
 * The library's copy of a shared song: the first track with the song's full key (title,
 * artist and album); else, of the tracks with its title and artist, the one first by album
 * (lower-cased, normalised, compared by code point) and then by track number (none counts as
 * 0), ties keeping the library's order. Pure; any thread.
 */
[[nodiscard]] std::optional<Track> findInLibrary(const ShareInfo& song,
                                                 const std::vector<Track>& tracks);

} // namespace AddLinkCard

/**
 * The add-link card's rules over its song model: the title, content and footer buttons of each
 * stage, what the buttons do, and the close shortly after a successful add. Opening the
 * preferred service is limited to web links. Main thread only.
 */
class AddLinkCardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stageName READ stageName NOTIFY stageChanged)
    Q_PROPERTY(QString title READ title NOTIFY stageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stageChanged)
    Q_PROPERTY(bool showsSong READ showsSong NOTIFY stageChanged)
    Q_PROPERTY(QString songTitle READ songTitle NOTIFY stageChanged)
    Q_PROPERTY(QString songArtist READ songArtist NOTIFY stageChanged)
    Q_PROPERTY(QString songAlbum READ songAlbum NOTIFY stageChanged)
    Q_PROPERTY(QUrl artwork READ artwork NOTIFY stageChanged)
    Q_PROPERTY(QString message READ message NOTIFY stageChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY stageChanged)
    Q_PROPERTY(QVariantList buttons READ buttonItems NOTIFY stageChanged)

public:
    static constexpr std::chrono::milliseconds kCloseAfterAdd{1200};
    static constexpr int kArtworkPixels = 192;

    /** What the owner does for the card. */
    struct Actions {
        /** Removes the card. */
        std::function<void()> close;
        /** Plays the library's copy, then removes the card. */
        std::function<void(const Track&)> play;
        /** Whether the card's link is still the one waiting to be shown. */
        std::function<bool(const AddLinkTarget&)> isPending;
    };

    enum class Action { Add, Open, Play, Retry, None };
    struct Button {
        QString label;
        bool filled = false;
        bool enabled = true;
        Action action = Action::None;
        friend bool operator==(const Button&, const Button&) = default;
    };

    /** Takes `song` as a child. The opener and clock outlive the card. */
    AddLinkCardModel(SharedSongCardModel* song, Actions actions, UrlOpener& opener,
                     LoopClock& clock, bool allowLoopbackHttp = false, QObject* parent = nullptr);
    ~AddLinkCardModel() override;

    [[nodiscard]] SharedSongCardModel& song() noexcept { return *mSong; }
    [[nodiscard]] QString stageName() const;
    [[nodiscard]] QString title() const;
    /** A preferred link is offered, or the last looked-up song has one. */
    [[nodiscard]] bool preferredLinkKnown() const;
    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool showsSong() const;
    [[nodiscard]] QString songTitle() const;
    [[nodiscard]] QString songArtist() const;
    /** Empty when the song names no album. */
    [[nodiscard]] QString songAlbum() const;
    /** The song's artwork at the card's size; empty when it may not be fetched. */
    [[nodiscard]] QUrl artwork() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString closeLabel() const;
    [[nodiscard]] std::vector<Button> buttons() const;
    [[nodiscard]] QVariantList buttonItems() const;

    /** The card appeared: looks the song up. */
    Q_INVOKABLE void start();
    /** Runs footer button `index` of the stage in force; a disabled one does nothing. */
    Q_INVOKABLE void press(int index);
    /** "Cancel" or "Done". */
    Q_INVOKABLE void close();
    /** The card went away: nothing running touches it any more and it does not close itself. */
    Q_INVOKABLE void dismiss();

signals:
    void stageChanged();

private:
    /** The song the content shows in the stage in force. */
    [[nodiscard]] const ShareInfo* shownSong() const;
    void stageMoved();
    void openPreferred();

    SharedSongCardModel* mSong;
    Actions mActions;
    UrlOpener& mOpener;
    LoopClock& mClock;
    bool mAllowLoopbackHttp;
    bool mDismissed = false;
};

} // namespace vorrata
