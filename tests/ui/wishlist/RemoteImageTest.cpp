/*
 * Checks the picture cache and the QML thumbnail against a local HTTP server, with the real Qt
 * transport between them. The fixture's handler answers paths under /art/ with a 200 by 100 red
 * PNG and other paths with a 404 page, so counting the server's requests tells a held picture from
 * a fetched one. Direct fetches block until their task is done, whereas thumbnails load on their
 * own and are awaited through signal spies. The last two tests build thumbnails through a QML
 * engine that has been lent the cache.
 */
#include "net/QtHttpTransport.h"
#include "ui/kit/RemoteImageCache.h"
#include "ui/kit/RemoteThumbnail.h"

#include "fakes/FakeHttpServer.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace vorrata {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeReply picture(QByteArray bytes) {
    FakeReply reply;
    reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "image/png"));
    reply.body = std::move(bytes);
    return reply;
}

// The fake server is reached over plain HTTP on this machine, which the transport has to be told
// to accept. Plain HTTP to another host stays refused, as the first test checks.
OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

// Members are built from top to bottom, so the transport exists before the cache that is
// constructed from it, and is destroyed after it.
class RemoteImageTest : public testing::Test {
protected:
    FakeHttpServer fake;
    QtHttpTransport transport{loopback()};
    RemoteImageCache cache{transport, true};

    void SetUp() override {
        fake.setHandler([](const test::FakeRequest& request) {
            if (request.target.startsWith("/art/")) {
                return picture(png(200, 100, Qt::red));
            }
            FakeReply page;
            page.status = 404;
            page.body = "<html><body>not here</body></html>";
            return page;
        });
    }

    // Runs an event loop until the task ends, so callers get the picture as a plain value. The
    // pixels bound the longer side: 200 by 100 asked for at 96 comes back as 96 by 48.
    QImage fetch(const QUrl& url, int pixels = 96) {
        return QCoro::waitFor(cache.fetch(url, pixels));
    }
};

// A refused address yields a null picture, and the request count at the end covers the loop and
// the thumbnail together. The ftp address names the loopback host, so it is the scheme that rules
// it out.
TEST_F(RemoteImageTest, AddressesThatMayNotBeFetchedSendNothing) {
    for (const QUrl& url : {QUrl(), QUrl("file:///etc/hosts"), QUrl("data:image/png;base64,AA"),
                            QUrl("http://example.org/a.png"), QUrl("relative/a.png"),
                            QUrl("ftp://127.0.0.1/a.png")}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_TRUE(fetch(url).isNull());
    }
    RemoteThumbnail thumbnail;
    thumbnail.setCache(&cache);
    thumbnail.setUrl(QString());
    EXPECT_FALSE(thumbnail.hasImage());
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(RemoteImageTest, OneFetchPerAddressScaledToTheAskedPixels) {
    const QUrl url = fake.url("/art/a.png");
    const QImage first = fetch(url);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(96, 48));
    EXPECT_EQ(fetch(url).size(), QSize(96, 48));
    EXPECT_EQ(fake.requests().size(), 1u);

    // A thumbnail made afterwards shows the held picture at once and asks for nothing.
    RemoteThumbnail thumbnail;
    thumbnail.setCache(&cache);
    // A side of 48 asks for twice as many pixels, 96, the size the fetches above left in the
    // cache. No event loop runs before hasImage is read, so the picture has to be found within
    // setUrl.
    thumbnail.setSide(48);
    thumbnail.setUrl(url.toString());
    EXPECT_TRUE(thumbnail.hasImage());
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(RemoteImageTest, ErrorPagesAndBrokenBytesAreNotHeldAndAreTriedAgain) {
    const QUrl missing = fake.url("/gone.png");
    EXPECT_TRUE(fetch(missing).isNull());
    EXPECT_TRUE(fetch(missing).isNull());
    EXPECT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(cache.totalCost(), 0);

    QByteArray cut = png(64, 64, Qt::blue);
    cut.truncate(cut.size() / 2);
    // The queued reply is served ahead of the handler and used up by one request, so the first
    // fetch gets half a PNG and the second the handler's whole picture.
    fake.enqueue(picture(cut));
    EXPECT_TRUE(fetch(fake.url("/art/cut.png")).isNull());
    // The next view of the same address tries again and this time gets the picture.
    EXPECT_FALSE(fetch(fake.url("/art/cut.png")).isNull());
}

TEST_F(RemoteImageTest, HeldBytesStayWithinTheLimit) {
    // Four bytes for each of 96 by 48 pixels make 18432, so the limit of three pictures is 55296
    // bytes.
    const qsizetype oneImage = 96 * 48 * 4;
    RemoteImageCache small(transport, true, oneImage * 3);
    for (int i = 0; i < 8; ++i) {
        const QImage image =
            QCoro::waitFor(small.fetch(fake.url("/art/" + QByteArray::number(i) + ".png"), 96));
        ASSERT_FALSE(image.isNull());
        EXPECT_LE(small.totalCost(), oneImage * 3);
    }
    // Eight pictures went through a cache with room for three. The peak equals the limit exactly,
    // so making room for a new picture does not push the total past it, even briefly.
    EXPECT_EQ(small.peakCost(), oneImage * 3);
    EXPECT_TRUE(small.find(fake.url("/art/0.png")).isNull());
    EXPECT_FALSE(small.find(fake.url("/art/7.png")).isNull());
}

TEST_F(RemoteImageTest, ALoadForAnAddressNoLongerShownFillsOnlyTheCache) {
    RemoteThumbnail thumbnail;
    thumbnail.setCache(&cache);
    thumbnail.setSide(48);
    QSignalSpy stored(&cache, &RemoteImageCache::stored);
    thumbnail.setUrl(fake.url("/art/first.png").toString());
    thumbnail.setUrl(QStringLiteral("file:///tmp/a.png")); // placeholder, no request
    // Only the first address is fetched and stored.
    ASSERT_TRUE(!stored.isEmpty() || stored.wait(10000));
    EXPECT_FALSE(cache.find(fake.url("/art/first.png")).isNull());
    EXPECT_FALSE(thumbnail.hasImage());

    RemoteThumbnail shown;

    shown.setCache(&cache);
    shown.setSide(48);
    QSignalSpy changed(&shown, &RemoteThumbnail::imageChanged);
    shown.setUrl(fake.url("/art/second.png").toString());
    // The picture may be there already, in which case no further signal need come and waiting
    // alone could time out.
    ASSERT_TRUE(shown.hasImage() || changed.wait(10000));
    EXPECT_TRUE(shown.hasImage());
    EXPECT_EQ(shown.image().size(), QSize(96, 48));
}

// A view's thumbnail is made by its engine without arguments: it fetches through the cache
// lent to that engine, and an engine lent none keeps the placeholder and asks for nothing.
TEST_F(RemoteImageTest, AViewsThumbnailFetchesThroughTheCacheLentToItsEngine) {
    qmlRegisterType<RemoteThumbnail>("RemoteImageTest", 1, 0, "Thumbnail");
    const QByteArray view = "import RemoteImageTest\nThumbnail { side: 48; url: \"" +
                            fake.url("/art/lent.png").toString().toUtf8() + "\" }\n";
    // The object outlives the component, and the engines are declared before the results so that
    // they outlive the object. The check inside is an EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value, so callers assert on the pointer.
    const auto make = [&](QQmlEngine& engine) {
        QQmlComponent component(&engine);
        component.setData(view, QUrl());
        std::unique_ptr<QObject> made(component.create());
        EXPECT_NE(made, nullptr) << component.errorString().toStdString();
        return std::unique_ptr<RemoteThumbnail>(qobject_cast<RemoteThumbnail*>(made.release()));
    };

    QQmlEngine bare;
    const auto unlent = make(bare);
    ASSERT_NE(unlent, nullptr);
    EXPECT_FALSE(unlent->hasImage());
    EXPECT_TRUE(fake.requests().empty());

    QQmlEngine engine;
    RemoteImageCache::lendTo(engine, &cache);
    EXPECT_EQ(RemoteImageCache::lentTo(&engine), &cache);
    const auto shown = make(engine);
    ASSERT_NE(shown, nullptr);
    QSignalSpy changed(shown.get(), &RemoteThumbnail::imageChanged);
    ASSERT_TRUE(shown->hasImage() || changed.wait(10000));
    EXPECT_EQ(fake.requests().size(), 1u);
    // Made with its size known: one picture at twice the side.
    EXPECT_EQ(shown->image().size(), QSize(96, 48));
}

// A round thumbnail draws its picture, and its placeholder, in the circle inside its frame: the
// corners stay clear, the middle and the circle's edge are drawn, and a square one fills all.
TEST_F(RemoteImageTest, ARoundThumbnailDrawsInTheCircleInsideItsFrame) {
    qmlRegisterType<RemoteThumbnail>("RemoteImageTest", 1, 0, "Thumbnail");
    QQmlEngine engine;
    RemoteImageCache::lendTo(engine, &cache);
    QQmlComponent component(&engine);
    component.setData(
        "import RemoteImageTest\nThumbnail { width: 40; height: 40; side: 40; url: \"" +
            fake.url("/art/round.png").toString().toUtf8() + "\" }\n",
        QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto* thumbnail = qobject_cast<RemoteThumbnail*>(made.get());
    // Paints straight into a transparent canvas without a window, so a pixel the thumbnail leaves
    // alone keeps an alpha of zero.
    const auto drawn = [&] {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        thumbnail->paint(&painter);
        return canvas;
    };
    const auto check = [&](const char* what, QRgb middle) {
        for (const bool round : {false, true}) {
            thumbnail->setRound(round);
            const QImage canvas = drawn();
            EXPECT_EQ(canvas.pixel(20, 20), middle) << what << " round " << round;
            // The circle has its centre at 20, 20 and a radius of 20. Pixel 1, 1 lies about 26
            // from the centre and so outside, while pixel 1, 20 lies about 18.5 away and so
            // inside.
            EXPECT_EQ(qAlpha(canvas.pixel(1, 1)), round ? 0 : 255) << what << " round " << round;
            EXPECT_EQ(qAlpha(canvas.pixel(38, 38)), round ? 0 : 255) << what << " round " << round;
            // On the circle, halfway down each side.
            EXPECT_EQ(qAlpha(canvas.pixel(1, 20)), 255) << what << " round " << round;
        }
    };
    check("placeholder", RemoteThumbnail::kPlaceholderColour);
    QSignalSpy changed(thumbnail, &RemoteThumbnail::imageChanged);
    ASSERT_TRUE(thumbnail->hasImage() || changed.wait(10000));
    check("picture", qRgb(255, 0, 0));
}

} // namespace
} // namespace vorrata
