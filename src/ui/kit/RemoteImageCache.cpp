/*
 * Keeps decoded pictures keyed by the fully encoded text of their address. A fetch first looks in
 * the cache, then checks the address, sends the request and passes the body to a small decoding
 * pool; the result is stored and announced once the coroutine resumes. Nothing is stored on a
 * failure. An engine reaches the cache through a dynamic property, which lentTo reads back.
 */
#include "ui/kit/RemoteImageCache.h"

#include "lib/image/ImageDecode.h"
#include "net/OnlineServices.h"
#include "ui/kit/Background.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <string_view>
#include <variant>

namespace vorrata {

namespace {
// The engine's dynamic property that holds the lent cache.
constexpr const char* kLentProperty = "vorrataRemoteImages";
} // namespace

RemoteImageCache::RemoteImageCache(HttpTransport& transport, bool allowLoopbackHttp,
                                   qsizetype costLimit, QObject* parent)
    : QObject(parent), mTransport(transport), mAllowLoopbackHttp(allowLoopbackHttp),
      mImages(costLimit) {
    mDecoders.setMaxThreadCount(2);
    mDecoders.setObjectName(QStringLiteral("remote-images"));
}

RemoteImageCache::~RemoteImageCache() {
    mDecoders.waitForDone();
}

void RemoteImageCache::lendTo(QQmlEngine& engine, RemoteImageCache* cache) {
    // The property holds a QPointer, so a destroyed cache reads back as null; an engine without
    // the property also yields null, from an empty QVariant.
    engine.setProperty(kLentProperty, QVariant::fromValue(QPointer<RemoteImageCache>(cache)));
}

RemoteImageCache* RemoteImageCache::lentTo(const QQmlEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    return engine->property(kLentProperty).value<QPointer<RemoteImageCache>>().data();
}

QImage RemoteImageCache::find(const QUrl& url) const {
    if (const QImage* held = mImages.object(url.toString(QUrl::FullyEncoded))) {
        return *held;
    }
    return {};
}

QCoro::Task<QImage> RemoteImageCache::fetch(QUrl url, int pixels) {
    if (const QImage held = find(url); !held.isNull()) {
        co_return held;
    }
    if (pixels < 1 || !url.isValid() || url.host().isEmpty() ||
        !isAllowedAddress(url, mAllowLoopbackHttp)) {
        co_return QImage();
    }
    QPointer<RemoteImageCache> self(this);
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = kMaxBodyBytes;
    // A default stop token can never ask for a stop, so a request once sent runs to its own end.
    auto sending = mTransport.send(std::move(request), std::stop_token());
    HttpResult result = co_await std::move(sending);
    auto* response = std::get_if<HttpResponse>(&result);
    // The cache may be destroyed while the coroutine is suspended. The guard lives in the
    // coroutine frame, so it can be tested before any member is touched.
    if (!self || !response) {
        co_return QImage();
    }
    // Whatever came back goes to the decoder: an error page is simply not a picture.
    auto decoding = Background::run(&mDecoders, [bytes = std::move(response->body), pixels] {
        return ImageDecode::fromBytes(std::string_view(bytes.constData(), size_t(bytes.size())),
                                      pixels);
    });
    QImage image = co_await std::move(decoding);
    if (!self || image.isNull()) {
        co_return image;
    }
    const qsizetype cost = image.sizeInBytes();
    // The key must be built exactly as find builds it. QCache owns the new QImage and deletes it
    // at once if its cost exceeds the limit, so the local image is what gets returned. At four
    // bytes a pixel, a 96 by 96 picture costs 36,864 bytes.
    mImages.insert(url.toString(QUrl::FullyEncoded), new QImage(image), cost);
    mPeakCost = std::max(mPeakCost, mImages.totalCost());
    emit stored(url);
    co_return image;
}

} // namespace vorrata
