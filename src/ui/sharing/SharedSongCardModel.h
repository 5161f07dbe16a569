#pragma once

#include "library/Track.h"
#include "sharing/ShareRecords.h"
#include "ui/sharing/AddLink.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

namespace vorrata {

/**
 * What the add-link card knows of one shared song: looked up through the share service,
 * matched against the library, and added to the wishlist on request. The three operations are
 * the owner's; the model only orders them and keeps late results out. Each of `load`, `add`
 * and `cancel` starts a new generation, and a result reaches `stage` or `knownInfo` only while
 * its own generation is current. Main thread only.
 */
class SharedSongCardModel final : public QObject {
    Q_OBJECT

public:
    struct Ready {
        ShareInfo info;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct InLibrary {
        ShareInfo info;
        Track item;
        friend bool operator==(const InLibrary&, const InLibrary&) = default;
    };
    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Adding {
        friend bool operator==(const Adding&, const Adding&) = default;
    };
    struct Added {
        friend bool operator==(const Added&, const Added&) = default;
    };
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    struct Failed {
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct AddFailed {
        friend bool operator==(const AddFailed&, const AddFailed&) = default;
    };
    using Stage =
        std::variant<Ready, InLibrary, Loading, Adding, Added, SignedOut, Failed, AddFailed>;

    enum class AddOutcome { Added, SignedOut, Failed };

    /** Gives none for every failure; stops early when `stop` is asked. Never throws. */
    using Lookup = std::function<QCoro::Task<std::optional<ShareInfo>>(std::stop_token stop)>;
    /** Never throws. */
    using FindInLibrary =
        std::function<QCoro::Task<std::optional<Track>>(ShareInfo info, std::stop_token stop)>;
    /** Never throws. */
    using AddSong = std::function<QCoro::Task<AddOutcome>(ShareInfo info)>;

    /** Starts nothing: no operation runs before `load`. */
    SharedSongCardModel(AddLinkTarget target, Lookup lookup, FindInLibrary findInLibrary,
                        AddSong addSong, QObject* parent = nullptr);
    ~SharedSongCardModel() override;

    [[nodiscard]] const Stage& stage() const noexcept { return mStage; }
    [[nodiscard]] const AddLinkTarget& target() const noexcept { return mTarget; }
    /** The song of the last lookup that finished in its own generation. */
    [[nodiscard]] const std::optional<ShareInfo>& knownInfo() const noexcept { return mKnownInfo; }
    /** The library's copy while the stage is in-library. */
    [[nodiscard]] std::optional<Track> libraryMatch() const;
    /** The preferred link of a ready song, or of the known song after a failed add. */
    [[nodiscard]] std::optional<ShareInfoLink> openLink() const;
    /** True while the last started task has not ended. */
    [[nodiscard]] bool busy() const noexcept { return !mLastEnded; }

    /** Starts the lookup again from loading, cancelling a running one. */
    void load();
    /** Adds the ready song, or the known one after a failed add; else does nothing. */
    void add();
    /** Adds again after a failed add; looks up again when nothing else applies. */
    void retry();
    /** Drops whatever is running; the stage stays. */
    void cancel();
    /** Completes once the last started task has ended (at once without one). */
    QCoro::Task<> waitForTask();

signals:
    void stageChanged();
    /** The last started task ended. */
    void taskEnded();

private:
    static QCoro::Task<> runLoad(QPointer<SharedSongCardModel> model, int64_t generation,
                                 int64_t task, Lookup lookup, FindInLibrary findInLibrary,
                                 std::stop_token stop);
    static QCoro::Task<> runAdd(QPointer<SharedSongCardModel> model, int64_t generation,
                                int64_t task, AddSong addSong, ShareInfo info);

    void setStage(Stage stage);
    /** A new generation with its own stop source; the earlier one is asked to stop. */
    int64_t nextGeneration(bool stopEarlier);
    int64_t nextTask();
    void taskDone(int64_t task);

    AddLinkTarget mTarget;
    Lookup mLookup;
    FindInLibrary mFindInLibrary;
    AddSong mAddSong;
    Stage mStage = Loading{};
    std::optional<ShareInfo> mKnownInfo;
    int64_t mGeneration = 0;
    std::stop_source mStop;
    /** Tasks are numbered as they start; the last one is the model's current task. */
    int64_t mLastTask = 0;
    bool mLastEnded = true;
};

} // namespace vorrata
