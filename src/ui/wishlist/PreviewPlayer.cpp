/*
 * Carries one clip from its address to sound. load checks the address, awaits the transport,
 * writes the body to a temporary file and has the worker open it; opened then runs on the main
 * thread, starts a ClipPlayer and emits started. A step that finds its input unusable ends in
 * fail, which reports once. The destructor ends the waiting coroutine's claim on the object first,
 * then releases worker, player and file in that order.
 */
#include "ui/wishlist/PreviewPlayer.h"

#include "audio/AudioFile.h"
#include "audio/AudioOutput.h"
#include "base/Log.h"
#include "net/HttpTransport.h"
#include "net/OnlineServices.h"
#include "playback/ClipPlayer.h"
#include "playback/OpenWorker.h"

#include <QDir>
#include <QTemporaryFile>

#include <exception>
#include <utility>

namespace vorrata {

PreviewPlayer::PreviewPlayer(HttpTransport& transport, bool allowLoopbackHttp, QUrl url,
                             float volume, OutputFactory makeOutput, QObject* parent)
    : QObject(parent), mTransport(transport), mVolume(volume), mMakeOutput(std::move(makeOutput)),
      mWorker(std::make_unique<OpenWorker>()) {
    // The first step waits for the event loop, so the owner has set the callbacks by then
    // even when the address is refused at once.
    QMetaObject::invokeMethod(
        this,
        [this, url = std::move(url), allowLoopbackHttp]() mutable {
            load(std::move(url), allowLoopbackHttp);
        },
        Qt::QueuedConnection);
}

PreviewPlayer::~PreviewPlayer() {
    // Ending the liveness comes first: a load still waiting on the transport then returns at its
    // check instead of using members that are going. The stop request tells the transport that the
    // answer is no longer wanted.
    mLiveness.end();
    mStop.request_stop();
    mWorker.reset();
    mClip.reset();
    mFile.reset();
}

double PreviewPlayer::currentSeconds() const {
    return mClip ? mClip->currentSeconds() : 0.0;
}

std::optional<double> PreviewPlayer::durationSeconds() const {
    return mClip ? mClip->durationSeconds() : std::nullopt;
}

QString PreviewPlayer::clipPath() const {
    return mFile ? mFile->fileName() : QString();
}

QCoro::Task<> PreviewPlayer::load(QUrl url, bool allowLoopbackHttp) {
    const Liveness::Token alive = mLiveness.token();
    // The host is tested apart from validity because QUrl also accepts addresses without one, such
    // as a file path.
    if (!url.isValid() || url.host().isEmpty() || !isAllowedAddress(url, allowLoopbackHttp)) {
        fail();
        co_return;
    }
    HttpRequest request;
    request.url = std::move(url);
    request.maxBodyBytes = kMaxClipBytes;
    auto sending = mTransport.send(std::move(request), mStop.get_token());
    HttpResult result = co_await std::move(sending);
    // The object may have gone during the wait. The token lives in the coroutine's own frame, so
    // it can be read before any member is.
    if (!alive) {
        co_return;
    }
    const auto* response = std::get_if<HttpResponse>(&result);
    // An error page or a login page is text, whatever its status: never audio.
    const QByteArray type = response ? response->header("Content-Type").value_or(QByteArray())
                                           .trimmed()
                                           .toLower()
                                     : QByteArray();
    if (!response || response->status < 200 || response->status > 299 ||
        response->body.isEmpty() || type.startsWith("text/")) {
        fail();
        co_return;
    }
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/vorrata-clip-XXXXXX"));
    // QTemporaryFile makes the file readable and writable by its owner only.
    if (!file->open() || file->write(response->body) != response->body.size() || !file->flush()) {
        fail();
        co_return;
    }
    // A closed QTemporaryFile stays on disk until the object is destroyed, so the worker can open
    // it by its path.
    file->close();
    mFile = std::move(file);
    // The worker is joined before this object goes, and Qt drops the queued call after that.
    mWorker->post([this, path = mFile->fileName().toStdString()] {
        std::shared_ptr<AudioFile> opened;
        std::string failure;
        try {
            opened = AudioFile::open(path);
            // A null file or one without length becomes a failure text, so opened treats it just
            // like a thrown error.
            if (!opened || opened->length() <= 0) {
                failure = "no audio";
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        QMetaObject::invokeMethod(
            this, [this, opened = std::move(opened), failure = std::move(failure)] {
                this->opened(opened, failure);
            },
            Qt::QueuedConnection);
    });
}

void PreviewPlayer::opened(const std::shared_ptr<AudioFile>& file, const std::string& failure) {
    if (!failure.empty() || !file) {
        log("PreviewPlayer", "cannot open the preview: " + (failure.empty() ? "no file" : failure));
        fail();
        return;
    }
    try {
        // The player stays local until play has returned. If making the output or starting throws,
        // mClip is still null and clipPlayer never shows a player that did not start.
        auto clip = std::make_unique<ClipPlayer>(mMakeOutput(), mVolume);
        connect(clip.get(), &ClipPlayer::ended, this, [this] {
            if (onEnded) {
                onEnded();
            }
        });
        clip->play(file);
        mClip = std::move(clip);
    } catch (const std::exception&) {
        logCaught("PreviewPlayer", "starting the preview failed");
        fail();
        return;
    }
    emit started();
}

void PreviewPlayer::fail() {
    if (mFailed) {
        return;
    }
    // Set before the callback, so a second failure returns early and onFailed is called once.
    mFailed = true;
    mClip.reset();
    mFile.reset();
    if (onFailed) {
        onFailed();
    }
}

} // namespace vorrata
