/*
 * Drives the artwork loader and its cache through keys, contexts and callbacks, mostly with a
 * decoder that blocks until told to go on. A test asks for loads, spins the main thread's events
 * until the expected state shows, opens chosen latches and then reads the decode log, the slot
 * counts and the recorded answers. Because a held decode cannot end by itself, the counts read in
 * between are stable. The last tests use real image files with the real decoder, and then the
 * cache alone.
 */
#include "ui/kit/ArtworkLoader.h"

#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

/** Runs the main thread's events until `done` holds (or 10 s pass); whether it held. */
bool settle(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the clock, so one that already holds succeeds without an event
    // being run.
    while (!done()) {
        if (timer.elapsed() > 10'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/**
 * A decoder whose decodes each hold until the test lets that path go, so the test sees
 * exactly which decodes run at once. Paths beginning "missing" decode to nothing.
 */
class LatchedDecoder {
public:
    // The returned callable keeps a pointer to this object, so the decoder has to outlive the
    // loader that calls it. The artist flag is dropped: covers and artists decode alike here.
    ArtworkLoader::Decoder decoder() {
        return [this](const QString& path, int pixels, bool) { return decode(path, pixels); };
    }

    // A path may be released before its decode begins: it stays in the set, and the later decode
    // passes straight through. All waiters are woken because they share one condition while each
    // waits for its own path; waking one could pick the wrong one.
    void release(const QString& path) {
        const std::lock_guard lock(mLock);
        mReleased.insert(path);
        mChanged.notify_all();
    }
    void releaseAll() {
        const std::lock_guard lock(mLock);
        mAll = true;
        mChanged.notify_all();
    }
    /** The paths whose decode began, in order. */
    [[nodiscard]] std::vector<QString> started() const {
        const std::lock_guard lock(mLock);
        return mStarted;
    }
    [[nodiscard]] int running() const {
        const std::lock_guard lock(mLock);
        return mRunning;
    }

private:
    // Start, wait and end all happen under the lock, but the wait gives it up while it blocks, so
    // other decodes can enter and be counted. With two paths held, started() lists both and
    // running() is 2.
    QImage decode(const QString& path, int pixels) {
        std::unique_lock lock(mLock);
        mStarted.push_back(path);
        ++mRunning;
        mChanged.wait(lock, [&] { return mAll || mReleased.count(path) > 0; });
        --mRunning;
        // Checked only after the wait, so an undecodable path holds its slot like any other until
        // it is released.
        if (path.startsWith(QStringLiteral("missing"))) {
            return {};
        }
        // Twice as wide as high: a request for 256 pixels gives 256 by 128.
        QImage image(pixels, pixels / 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        return image;
    }

    mutable std::mutex mLock; // guards everything below
    std::condition_variable mChanged;
    std::vector<QString> mStarted;
    std::set<QString> mReleased;
    bool mAll = false;
    int mRunning = 0;
};

/** One loader over a latched decoder and its own cache; every latch opens at the end. */
struct LoaderFixture {
    // Decoder and cache are declared ahead of the loader because its initialiser uses both.
    LatchedDecoder fake;
    ArtworkCache cache;
    std::unique_ptr<ArtworkLoader> loader = std::make_unique<ArtworkLoader>(fake.decoder(), cache);

    // The latches open before the loader goes, since a decode still in its wait could otherwise
    // never finish.
    ~LoaderFixture() {
        fake.releaseAll();
        loader.reset();
    }
};

ArtworkKey key(const char* path, int64_t version = 0) {
    return ArtworkKey{QString::fromUtf8(path), 256, false, version};
}

/** Answers recorded per caller: how many came and the last image. */
struct Answers {
    int count = 0;
    QImage last;
    // The callback writes through this, so the Answers has to stay put until its load has
    // answered.
    ArtworkLoader::Done done() {
        return [this](const QImage& image) {
            ++count;
            last = image;
        };
    }
};

TEST(ArtworkLoader, CacheKeyPutsThePathLast) {
    // Size, kind and version can hold no "|", so whatever follows the third bar is the path, bars
    // included.
    EXPECT_EQ((ArtworkKey{"/a/b.jpg", 256, false, 3}.cacheKey()), "256|cover|3|/a/b.jpg");
    EXPECT_EQ((ArtworkKey{"/a/b.jpg", 128, true, 0}.cacheKey()), "128|artist|0|/a/b.jpg");
    // A "|" in the path cannot make one key read as another.
    EXPECT_NE((ArtworkKey{"/x|cover|1|/y", 256, false, 0}.cacheKey()),
              (ArtworkKey{"/y", 256, false, 0}.cacheKey()));
    EXPECT_NE(qHash(ArtworkKey{"/a", 256, false, 0}), qHash(ArtworkKey{"/a", 256, true, 0}));
}

TEST(ArtworkLoader, CallersOfOneKeyShareOneDecode) {
    LoaderFixture f;
    Answers first;
    Answers second;
    f.loader->load(key("/covers/a.jpg"), nullptr, first.done());
    f.loader->load(key("/covers/a.jpg"), nullptr, second.done());
    // Once the decode sits in its latch, neither caller can have been answered, so the slot count
    // below is read while both are waiting.
    ASSERT_TRUE(settle([&] { return f.fake.running() == 1; }));
    EXPECT_EQ(f.loader->activeDecodes(), 1); // the joiner takes no slot
    f.fake.release("/covers/a.jpg");
    ASSERT_TRUE(settle([&] { return first.count == 1 && second.count == 1; }));
    EXPECT_EQ(f.fake.started().size(), 1u);
    EXPECT_FALSE(first.last.isNull());
    // constBits leaves a shared QImage shared, where bits would detach it and give each copy its
    // own address.
    EXPECT_EQ(first.last.constBits(), second.last.constBits()); // the very same pixels
    EXPECT_EQ(f.loader->activeDecodes(), 0);

    // Now cached: answered before load returns, with no decode.
    Answers third;
    f.loader->load(key("/covers/a.jpg"), nullptr, third.done());
    EXPECT_EQ(third.count, 1);
    EXPECT_EQ(f.fake.started().size(), 1u);
}

TEST(ArtworkLoader, FourDecodeAtOnceAndTheRestStartInArrivalOrder) {
    LoaderFixture f;
    const char* paths[] = {"/1", "/2", "/3", "/4", "/5", "/6"};
    Answers answers[6];
    for (int i = 0; i < 6; ++i) {
        f.loader->load(key(paths[i]), nullptr, answers[i].done());
    }
    ASSERT_TRUE(settle([&] { return f.fake.running() == 4; }));
    EXPECT_EQ(f.loader->activeDecodes(), 4);
    EXPECT_EQ(f.loader->waitingCount(), 2u);
    // The four run side by side, so they may begin in any order.
    const std::set<QString> firstFour{"/1", "/2", "/3", "/4"};
    const auto started = f.fake.started();
    EXPECT_EQ(std::set<QString>(started.begin(), started.end()), firstFour);

    // Ending "/3" frees one slot, which goes to "/5", the longest waiting, so the active count is
    // back at four once the fifth decode has started.
    f.fake.release("/3");
    ASSERT_TRUE(settle([&] { return f.fake.started().size() == 5; }));
    EXPECT_EQ(f.fake.started().back(), "/5");
    EXPECT_EQ(answers[2].count, 1);
    EXPECT_EQ(f.loader->activeDecodes(), 4);
    f.fake.release("/1");
    ASSERT_TRUE(settle([&] { return f.fake.started().size() == 6; }));
    EXPECT_EQ(f.fake.started().back(), "/6");
    EXPECT_EQ(f.loader->waitingCount(), 0u);
    // "/2", "/4", "/5" and "/6" are still held here; the check after it shows that each of the six
    // callers was answered exactly once.
    f.fake.releaseAll();
    ASSERT_TRUE(settle([&] { return f.loader->activeDecodes() == 0; }));
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.count, 1);
    }
}

TEST(ArtworkLoader, AWaiterWhoseContextIsGoneHandsItsSlotOn) {
    LoaderFixture f;
    Answers busy[4];
    for (int i = 0; i < 4; ++i) {
        // Gives "/busy0" to "/busy3". The temporary string lives until the whole call ends, and
        // key has made its QString by then.
        f.loader->load(key(std::to_string(i).insert(0, "/busy").c_str()), nullptr, busy[i].done());
    }
    auto leaving = std::make_unique<QObject>();
    Answers left;
    Answers next;
    f.loader->load(key("/left"), leaving.get(), left.done());
    f.loader->load(key("/next"), nullptr, next.done());
    ASSERT_TRUE(settle([&] { return f.fake.running() == 4; }));
    // The context goes while "/left" is still queued behind the four busy decodes, so its turn
    // comes up with nobody to answer.
    leaving.reset();

    std::vector<int> counts;
    f.fake.release("/busy0");
    ASSERT_TRUE(settle([&] {
        // Sampled on every turn of the wait, not just at its end, to catch a slot given back twice
        // (below 0) or handed out twice (above 4) even if the count later evens out.
        counts.push_back(f.loader->activeDecodes());
        return f.fake.started().size() == 5;
    }));
    EXPECT_EQ(f.fake.started().back(), "/next"); // "/left" was never decoded
    f.fake.releaseAll();
    ASSERT_TRUE(settle([&] {
        counts.push_back(f.loader->activeDecodes());
        return f.loader->activeDecodes() == 0;
    }));
    for (const int count : counts) {
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 4);
    }
    EXPECT_EQ(left.count, 0);
    EXPECT_EQ(next.count, 1);
    EXPECT_TRUE(f.cache.find(key("/left").cacheKey()).isNull());
}

TEST(ArtworkLoader, ADecodeWhoseCallerLeftIsStillCached) {
    LoaderFixture f;
    auto leaving = std::make_unique<QObject>();
    Answers left;
    f.loader->load(key("/cover.jpg"), leaving.get(), left.done());
    // The decode must be under way before the context goes; otherwise this would be the case of a
    // waiter leaving the queue. Here the answer is dropped but the finished image is kept.
    ASSERT_TRUE(settle([&] { return f.fake.running() == 1; }));
    leaving.reset();
    f.fake.release("/cover.jpg");
    ASSERT_TRUE(settle([&] { return f.loader->activeDecodes() == 0; }));
    EXPECT_EQ(left.count, 0);
    EXPECT_FALSE(f.cache.find(key("/cover.jpg").cacheKey()).isNull());
}

TEST(ArtworkLoader, AnUndecodableKeyIsNeverDecodedAgain) {
    LoaderFixture f;
    // Four slots taken, then the same missing key asked for twice: both wait for a slot
    // without joining anything, and only the first may decode.
    for (const char* path : {"/b0", "/b1", "/b2", "/b3"}) {
        f.loader->load(key(path), nullptr, [](const QImage&) {});
    }
    Answers first;
    Answers second;
    f.loader->load(key("missing.jpg"), nullptr, first.done());
    f.loader->load(key("missing.jpg"), nullptr, second.done());
    // Released before it has a slot, so its decode runs through as soon as "/b0" makes room. Both
    // requests must then be answered from that single decode.
    f.fake.release("missing.jpg");
    f.fake.release("/b0");
    ASSERT_TRUE(settle([&] { return first.count == 1 && second.count == 1; }));
    EXPECT_TRUE(first.last.isNull());
    EXPECT_TRUE(second.last.isNull());

    Answers later;
    f.loader->load(key("missing.jpg"), nullptr, later.done());
    EXPECT_EQ(later.count, 1); // at once, from what is known
    EXPECT_TRUE(later.last.isNull());
    int decodes = 0;
    for (const auto& path : f.fake.started()) {
        decodes += path == "missing.jpg" ? 1 : 0;
    }
    EXPECT_EQ(decodes, 1);
}

TEST(ArtworkLoader, ANewVersionDecodesAgainBesideTheOldEntry) {
    LoaderFixture f;
    // With every latch open from the start, decodes run straight through. The two loads differ
    // only in version, giving the keys "256|cover|1|/a.jpg" and "256|cover|2|/a.jpg", so the
    // second misses the cache and the first entry stays.
    f.fake.releaseAll();
    Answers old;
    Answers bumped;
    f.loader->load(key("/a.jpg", 1), nullptr, old.done());
    ASSERT_TRUE(settle([&] { return old.count == 1; }));
    f.loader->load(key("/a.jpg", 2), nullptr, bumped.done());
    ASSERT_TRUE(settle([&] { return bumped.count == 1; }));
    EXPECT_EQ(f.fake.started().size(), 2u);
    EXPECT_FALSE(f.cache.find(key("/a.jpg", 1).cacheKey()).isNull());
    EXPECT_FALSE(f.cache.find(key("/a.jpg", 2).cacheKey()).isNull());
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(ArtworkLoader, CoverAndArtistAreSeparateAndOnlyArtistsAreRefusedWhenBlank) {
    const auto folder = test::makeTemporaryFolder("art");
    QImage face = filled(300, 200, Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved. It leaves a dark square of 100 by 100 in the middle of the white.
    QPainter(&face).fillRect(100, 50, 100, 100, Qt::darkRed);
    ASSERT_TRUE(filled(300, 200, Qt::white).save(QString::fromStdString(folder / "blank.png")));
    ASSERT_TRUE(face.save(QString::fromStdString(folder / "face.jpg")));
    ArtworkCache cache;
    ArtworkLoader loader(&ArtworkLoader::decode, cache);

    // A picture of 300 by 200 fitted into 256 becomes 256 by 171, as 200 * 256 / 300 is 170.67.
    // The blank file is loaded as a cover first, so its cached image must not answer the artist
    // request that follows.
    static const struct {
        const char* file;
        bool artist;
        bool shown;
        QSize size;
    } rows[] = {
        {"blank.png", false, true, {256, 171}}, {"blank.png", true, false, {}},
        {"face.jpg", false, true, {256, 171}},  {"face.jpg", true, true, {256, 171}},
        {"gone.jpg", false, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.artist ? " as artist" : " as cover"));
        Answers answer;
        const ArtworkKey k{QString::fromStdString(folder / row.file), 256, row.artist, 0};
        loader.load(k, nullptr, answer.done());
        ASSERT_TRUE(settle([&] { return answer.count == 1; }));
        EXPECT_EQ(!answer.last.isNull(), row.shown);
        if (row.shown) {
            EXPECT_EQ(answer.last.size(), row.size);
        }
        // A refused or unreadable picture still gets its one answer, a null image, but leaves no
        // entry in the cache.
        EXPECT_EQ(!cache.find(k.cacheKey()).isNull(), row.shown);
    }
}

TEST(ArtworkCache, HoldsNoMoreThanItsLimit) {
    // Room for exactly three images of 256 by 256 at four bytes a pixel, 786,432 in all. Ten
    // inserts must therefore push out old entries, with the newest kept and the first gone.
    ArtworkCache cache(3 * 256 * 256 * 4);
    for (int i = 0; i < 10; ++i) {
        cache.insert(QString::number(i), filled(256, 256, Qt::blue));
        EXPECT_LE(cache.totalCost(), 3 * 256 * 256 * 4);
    }
    EXPECT_FALSE(cache.find("9").isNull());
    EXPECT_TRUE(cache.find("0").isNull());
}

} // namespace
} // namespace vorrata
