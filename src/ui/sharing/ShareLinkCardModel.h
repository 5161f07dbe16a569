#pragma once

#include "ui/sharing/ShareLinkFlow.h"
#include "ui/sharing/ShareLinkModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

namespace vorrata {

class Clipboard;
class LoopClock;
class UrlOpener;

/**
 * The share card's rules for one target: its flow, the headings and buttons of each stage,
 * copying the link (the copy button reads "Copied" until 1.5 s after the last copy) and the
 * share menu. `finished` turns true on the first copy or share and stays. Main thread.
 */
class ShareLinkCardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(ShareLinkFlow* flow READ flow CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY finishedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copiedChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY stageChanged)
    Q_PROPERTY(bool showsCopy READ showsLinkButtons NOTIFY stageChanged)
    Q_PROPERTY(bool showsShare READ showsLinkButtons NOTIFY stageChanged)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY stageChanged)
    Q_PROPERTY(QString wrongPrompt READ wrongPrompt CONSTANT)
    Q_PROPERTY(QString searchTitle READ searchTitle CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString linkText READ linkText NOTIFY stageChanged)
    Q_PROPERTY(QUrl candidateArtwork READ candidateArtwork NOTIFY stageChanged)
    Q_PROPERTY(QStringList shareMenuEntries READ shareMenuEntries CONSTANT)
    Q_PROPERTY(bool menuOpen READ menuOpen WRITE setMenuOpen NOTIFY menuOpenChanged)

public:
    static constexpr std::chrono::milliseconds kCopiedFor{1500};
    static constexpr int kCandidateArtworkPixels = 192;
    static constexpr int kResultArtworkPixels = 132;

    /**
     * `allowLoopbackHttp` lets artwork come from a local test service. The clipboard, opener
     * and clock outlive the model.
     */
    ShareLinkCardModel(ShareTarget target, ShareLinkClient client, Clipboard& clipboard,
                       UrlOpener& opener, LoopClock& clock, bool allowLoopbackHttp = false,
                       QObject* parent = nullptr);
    ~ShareLinkCardModel() override;

    [[nodiscard]] ShareLinkFlow* flow() noexcept { return &mFlow; }
    [[nodiscard]] const ShareTarget& target() const noexcept { return mTarget; }
    [[nodiscard]] bool copied() const noexcept { return mCopied; }
    [[nodiscard]] bool finished() const noexcept { return mFinished; }
    [[nodiscard]] QString closeLabel() const;
    [[nodiscard]] QString copyLabel() const;
    [[nodiscard]] QString heading() const;
    [[nodiscard]] bool showsLinkButtons() const noexcept;
    [[nodiscard]] bool showsRetry() const noexcept;
    [[nodiscard]] QString wrongPrompt() const;
    [[nodiscard]] QString searchTitle() const;
    [[nodiscard]] QString searchPlaceholder() const;
    [[nodiscard]] QString linkText() const;
    [[nodiscard]] QUrl candidateArtwork() const;
    [[nodiscard]] QStringList shareMenuEntries() const;

    /** The card appeared: asks for the target's link. */
    Q_INVOKABLE void start();
    /** Copies the link, when there is one. */
    Q_INVOKABLE void copyLink();
    /** A share menu entry was chosen: 0 mails the link, 1 opens it in the browser. */
    Q_INVOKABLE void chooseShare(int entry);
    /** The artwork of search result `index` at the result size, or empty. */
    Q_INVOKABLE QUrl resultArtwork(int index) const;
    [[nodiscard]] bool menuOpen() const noexcept { return mMenuOpen; }
    /** Opens or closes the share menu; it opens only in the preview stage. */
    void setMenuOpen(bool open);
    /** The card went away: no reply and no reset touches it any more. */
    Q_INVOKABLE void dismiss();

    /** The artwork address asking for `pixels`, or empty when it may not be fetched. */
    [[nodiscard]] static QUrl artworkFor(const std::optional<std::string>& address, int pixels,
                                         bool allowLoopbackHttp);

signals:
    void copiedChanged();
    void finishedChanged();
    void stageChanged();
    void menuOpenChanged();

private:
    void setCopied(bool copied);
    void finish();

    ShareTarget mTarget;
    ShareLinkFlow mFlow;
    Clipboard& mClipboard;
    UrlOpener& mOpener;
    LoopClock& mClock;
    bool mAllowLoopbackHttp;
    bool mCopied = false;
    bool mFinished = false;
    bool mDismissed = false;
    bool mMenuOpen = false;
    /** Raised by each copy and by `dismiss`: only the latest reset may clear `copied`. */
    int64_t mCopyGeneration = 0;
};

} // namespace vorrata
