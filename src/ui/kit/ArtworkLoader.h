#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace vorrata {

/** The identity of one decoded thumbnail. */
struct ArtworkKey {
    QString path;               // absolute path of the image file
    int64_t pixels = 128;       // longer side wanted; AlbumThumbs::pixelSize, a multiple of 128
    bool isArtistPhoto = false; // artist photos are refused when nearly blank
    int64_t version = 0;        // the library's artwork generation; a new one misses the cache

    /**
     * The image cache's text key: "pixels|cover or artist|version|path", the path last so a
     * "|" inside it cannot make two keys meet. Never throws but bad_alloc.
     */
    [[nodiscard]] QString cacheKey() const;

    friend bool operator==(const ArtworkKey&, const ArtworkKey&) = default;
};

[[nodiscard]] size_t qHash(const ArtworkKey& key, size_t seed = 0) noexcept;

/**
 * Decoded thumbnails by ArtworkKey::cacheKey, bounded by their bytes: the least recently
 * used go once the total passes the limit. Any thread; every access holds the lock.
 */
class ArtworkCache {
public:
    static constexpr qsizetype kCostLimit = 100'663'296; // 96 MiB

    explicit ArtworkCache(qsizetype costLimit = kCostLimit);

    /** The process's cache, the one ArtworkLoader::shared() fills. */
    [[nodiscard]] static ArtworkCache& shared();

    /** The image under `key`, or a null image. */
    [[nodiscard]] QImage find(const QString& key) const;
    /** Stores `image` at the cost of its bytes; an image larger than the limit is not kept. */
    void insert(const QString& key, const QImage& image);
    /** The bytes of the images held. */
    [[nodiscard]] qsizetype totalCost() const;

private:
    mutable std::mutex mLock; // guards mImages (a lookup reorders it)
    mutable QCache<QString, QImage> mImages;
};

/**
 * Where every cover and artist photo is decoded, one thumbnail per key: a cached one is
 * answered without touching the disk, one key is never decoded twice at once (later callers
 * join the decode under way), at most four decodes run at once on the loader's own threads
 * with later callers served first come, first served, and a key whose decode failed is not
 * tried again. The bookkeeping lives on the main thread; the decodes run on the pool and
 * their results come back queued.
 *
 * A caller names a context object: when it is gone by the caller's turn for a slot, the slot
 * passes on and nothing is decoded; a decode once begun always finishes and is cached, with
 * or without anyone waiting for it. Main thread only, apart from cache().
 */
class ArtworkLoader final : public QObject {
    Q_OBJECT

public:
    /** The decode itself: the thumbnail of `path` or a null image. Runs on a pool thread. */
    using Decoder = std::function<QImage(const QString& path, int pixels, bool isArtistPhoto)>;
    /** Receives the thumbnail, or a null image for none. Called on the main thread. */
    using Done = std::function<void(const QImage&)>;

    static constexpr int kSlots = 4;

    /** The process's loader: decode() into ArtworkCache::shared(). Made on first use. */
    [[nodiscard]] static ArtworkLoader& shared();

    /**
     * The file's thumbnail through the one decode gate: upright, the longer side at most
     * `pixels`; null for a missing or unreadable file, a picture outside the allowed formats,
     * or (for an artist photo) a nearly blank picture. Any thread; never throws.
     */
    [[nodiscard]] static QImage decode(const QString& path, int pixels, bool isArtistPhoto);

    ArtworkLoader(Decoder decoder, ArtworkCache& cache, QObject* parent = nullptr);
    /** Waits for the decodes under way; their results are cached, nobody is called. */
    ~ArtworkLoader() override;

    [[nodiscard]] ArtworkCache& cache() const noexcept { return mCache; }

    /**
     * Asks for the key's thumbnail. A cached thumbnail, or a key known to be undecodable,
     * is answered at once (before load returns); otherwise `done` is called once the
     * decode ends, unless `context` is gone by then. A null `context` never goes.
     */
    void load(const ArtworkKey& key, QObject* context, Done done);

    /** Slots taken, 0 to 4. */
    [[nodiscard]] int activeDecodes() const noexcept { return mActiveDecodes; }
    /** Callers waiting for a slot. */
    [[nodiscard]] size_t waitingCount() const noexcept { return mWaiting.size(); }

private:
    struct Caller {
        ArtworkKey key;
        QPointer<QObject> context;
        bool hasContext = false; // a null context never counts as gone
        Done done;
        bool holdsSlot = false; // released when its joined decode ends

        [[nodiscard]] bool isGone() const { return hasContext && context.isNull(); }
    };

    void proceedWithSlot(Caller caller);
    void releaseSlot();
    void startDecode(Caller caller);
    void finished(const ArtworkKey& key, const QImage& image);

    Decoder mDecoder;
    ArtworkCache& mCache;
    QHash<ArtworkKey, std::vector<Caller>> mInFlight; // decodes under way and who awaits them
    QSet<ArtworkKey> mUndecodable;
    int mActiveDecodes = 0;
    std::deque<Caller> mWaiting; // oldest first
    QThreadPool mPool;           // last: its end waits for the decodes, which post to this
};

} // namespace vorrata
