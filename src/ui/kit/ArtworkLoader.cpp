#include "ui/kit/ArtworkLoader.h"

#include "lib/image/ArtworkHeuristics.h"
#include "lib/image/ImageDecode.h"

#include <QHashFunctions>
#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <utility>

namespace vorrata {

QString ArtworkKey::cacheKey() const {
    return QString::number(pixels) +
           (isArtistPhoto ? QStringLiteral("|artist|") : QStringLiteral("|cover|")) +
           QString::number(version) + QLatin1Char('|') + path;
}

size_t qHash(const ArtworkKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.path, key.pixels, key.isArtistPhoto, key.version);
}

ArtworkCache::ArtworkCache(qsizetype costLimit) : mImages(costLimit) {}

// Process-wide: its byte limit is the process's, and the playlist covers drawn on the shared
// pool reach no view or application object to be handed one.
ArtworkCache& ArtworkCache::shared() {
    static ArtworkCache cache;
    return cache;
}

QImage ArtworkCache::find(const QString& key) const {
    const std::lock_guard lock(mLock);
    const QImage* image = mImages.object(key);
    return image ? *image : QImage();
}

void ArtworkCache::insert(const QString& key, const QImage& image) {
    const std::lock_guard lock(mLock);
    mImages.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
}

qsizetype ArtworkCache::totalCost() const {
    const std::lock_guard lock(mLock);
    return mImages.totalCost();
}

// Process-wide: the pictures of every engine (the window, the galleries, the view tests) pass
// one decode gate, so no more than its slots decode at once however many views draw.
ArtworkLoader& ArtworkLoader::shared() {
    static ArtworkLoader* loader =
        new ArtworkLoader(&ArtworkLoader::decode, ArtworkCache::shared());
    return *loader;
}

QImage ArtworkLoader::decode(const QString& path, int pixels, bool isArtistPhoto) {
    QImage image = ImageDecode::fromFile(path.toStdString(), pixels);
    if (isArtistPhoto && ArtworkHeuristics::isNearlyBlank(image)) {
        return {};
    }
    return image;
}

ArtworkLoader::ArtworkLoader(Decoder decoder, ArtworkCache& cache, QObject* parent)
    : QObject(parent), mDecoder(std::move(decoder)), mCache(cache) {
    mPool.setMaxThreadCount(kSlots);
    mPool.setObjectName(QStringLiteral("artwork"));
}

ArtworkLoader::~ArtworkLoader() {
    mPool.waitForDone();
}

void ArtworkLoader::load(const ArtworkKey& key, QObject* context, Done done) {
    const QString cacheKey = key.cacheKey();
    if (const QImage cached = mCache.find(cacheKey); !cached.isNull()) {
        done(cached);
        return;
    }
    if (mUndecodable.contains(key)) {
        done(QImage());
        return;
    }
    Caller caller{key, QPointer<QObject>(context), context != nullptr, std::move(done), false};
    if (const auto running = mInFlight.find(key); running != mInFlight.end()) {
        running->push_back(std::move(caller)); // joins without a slot
        return;
    }
    if (mActiveDecodes < kSlots) {
        ++mActiveDecodes;
        proceedWithSlot(std::move(caller));
    } else {
        mWaiting.push_back(std::move(caller));
    }
}

void ArtworkLoader::proceedWithSlot(Caller caller) {
    // Things may have moved on while the caller waited for its turn.
    if (const QImage cached = mCache.find(caller.key.cacheKey()); !cached.isNull()) {
        if (!caller.isGone()) {
            caller.done(cached);
        }
        releaseSlot();
        return;
    }
    if (mUndecodable.contains(caller.key)) {
        // Also looked at here, so a missing file asked for twice in a row is opened once.
        if (!caller.isGone()) {
            caller.done(QImage());
        }
        releaseSlot();
        return;
    }
    if (const auto running = mInFlight.find(caller.key); running != mInFlight.end()) {
        caller.holdsSlot = true;
        running->push_back(std::move(caller));
        return;
    }
    if (caller.isGone()) {
        releaseSlot();
        return;
    }
    startDecode(std::move(caller));
}

void ArtworkLoader::releaseSlot() {
    if (mWaiting.empty()) {
        --mActiveDecodes;
        return;
    }
    // The slot passes straight to the oldest waiter, so nobody can overtake it.
    Caller next = std::move(mWaiting.front());
    mWaiting.pop_front();
    proceedWithSlot(std::move(next));
}

void ArtworkLoader::startDecode(Caller caller) {
    const ArtworkKey key = caller.key;
    caller.holdsSlot = true;
    mInFlight[key].push_back(std::move(caller));
    const int pixels =
        static_cast<int>(std::clamp<int64_t>(key.pixels, 1, std::numeric_limits<int>::max()));
    mPool.start([this, key, pixels, decoder = mDecoder, &cache = mCache] {
        QImage image = decoder(key.path, pixels, key.isArtistPhoto);
        if (!image.isNull()) {
            // Cached here, so the result is kept even when the loader is going away.
            cache.insert(key.cacheKey(), image);
        }
        QMetaObject::invokeMethod(
            this, [this, key, image = std::move(image)] { finished(key, image); },
            Qt::QueuedConnection);
    });
}

void ArtworkLoader::finished(const ArtworkKey& key, const QImage& image) {
    std::vector<Caller> callers = mInFlight.take(key);
    if (image.isNull()) {
        mUndecodable.insert(key);
    }
    int heldSlots = 0;
    for (Caller& caller : callers) {
        if (!caller.isGone()) {
            caller.done(image);
        }
        heldSlots += caller.holdsSlot ? 1 : 0;
    }
    for (int i = 0; i < heldSlots; ++i) {
        releaseSlot();
    }
}

} // namespace vorrata
