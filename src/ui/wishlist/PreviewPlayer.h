#pragma once

#include "base/Liveness.h"
#include "ui/wishlist/SongPreview.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class QTemporaryFile;

namespace vorrata {

class AudioFile;
class AudioOutput;
class ClipPlayer;
class HttpTransport;
class OpenWorker;

/**
 * A song's preview clip: fetched whole through the transport into a temporary file only the
 * user can read, opened off the main thread and played on a clip player of its own. A clip
 * that cannot be fetched or played (a refused address, an error status, a page instead of
 * audio, a body cut short or too large, a file no decoder reads) reports `onFailed`; the
 * file goes with the player. Main thread only; `transport` outlives it.
 */
class PreviewPlayer final : public QObject, public PreviewPlayback {
    Q_OBJECT

public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    /** The most a clip may weigh. */
    static constexpr int64_t kMaxClipBytes = 16 * 1024 * 1024;

    /**
     * Starts fetching `url` at once; the clip plays at `volume` (0 to 1) on an output made
     * by `makeOutput`. Plain http is fetched only from loopback addresses, and only when
     * `allowLoopbackHttp` is set (tests).
     */
    PreviewPlayer(HttpTransport& transport, bool allowLoopbackHttp, QUrl url, float volume,
                  OutputFactory makeOutput, QObject* parent = nullptr);
    ~PreviewPlayer() override;

    [[nodiscard]] double currentSeconds() const override;
    [[nodiscard]] std::optional<double> durationSeconds() const override;

    /** The clip's player once the clip plays, else null. */
    [[nodiscard]] ClipPlayer* clipPlayer() const noexcept { return mClip.get(); }
    /** Where the fetched clip is kept while it plays; empty before. */
    [[nodiscard]] QString clipPath() const;

signals:
    /** The clip was fetched and opened and is playing. */
    void started();

private:
    QCoro::Task<> load(QUrl url, bool allowLoopbackHttp);
    void opened(const std::shared_ptr<AudioFile>& file, const std::string& failure);
    void fail();

    HttpTransport& mTransport;
    float mVolume;
    OutputFactory mMakeOutput;
    bool mFailed = false;
    std::stop_source mStop;
    // Declared so that teardown goes worker, player, file: nothing reads the file once it goes.
    std::unique_ptr<QTemporaryFile> mFile;
    std::unique_ptr<ClipPlayer> mClip;
    std::unique_ptr<OpenWorker> mWorker;
    Liveness mLiveness;
};

} // namespace vorrata
