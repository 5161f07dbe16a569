/*
 * Checks fetching a preview clip over HTTP, keeping it in a temporary file and playing it. A test
 * queues replies on a local server, start() builds a player whose callbacks are counted in a Run,
 * and settled() turns the event loop until the player has started or failed. Sound goes to an
 * offline output that the test renders itself. TMPDIR points to a fresh folder for each test,
 * which shows whether a clip file was left behind.
 */
#include "ui/wishlist/PreviewPlayer.h"

#include "audio/AudioFile.h"
#include "audio/OfflineOutput.h"
#include "net/QtHttpTransport.h"
#include "playback/ClipPlayer.h"

#include "fakes/FakeHttpServer.h"
#include "support/AudioFixture.h"
#include "support/ReferenceDecode.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vorrata {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

// A file that cannot be opened reads as empty, so check that it exists before comparing contents.
QByteArray readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

FakeReply audio(QByteArray body) {
    FakeReply reply;
    reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "audio/mp4"));
    reply.body = std::move(body);
    return reply;
}

class PreviewPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sFolder = new std::filesystem::path(test::makeTemporaryFolder("preview-player"));
        // Made once for the suite and shared, so tests must leave it unchanged.
        sClip = test::makeAudioFile(*sFolder, "clip",
                                    test::AudioSpec().format("m4a").seconds(1.2).tone(550));
    }
    static void TearDownTestSuite() {
        delete sFolder;
        sFolder = nullptr;
    }

    // Lives on the heap because the callbacks keep its address. The output is borrowed: null until
    // the player asks for one, and not to be used after the player is gone.
    struct Run {
        std::unique_ptr<PreviewPlayer> player;
        OfflineOutput* output = nullptr;
        int ended = 0;
        int failed = 0;
        int started = 0;
    };

    std::unique_ptr<Run> start(const QUrl& url, float volume = 1.0F) {
        auto run = std::make_unique<Run>();
        Run* r = run.get();
        r->player = std::make_unique<PreviewPlayer>(transport, true, url, volume, [r] {
            auto output = std::make_unique<OfflineOutput>();
            r->output = output.get();
            return output;
        });
        // The callbacks are attached after construction, so a player must not report a failure
        // from its constructor. It would go uncounted and settled() would run into its timeout.
        r->player->onEnded = [r] { ++r->ended; };
        r->player->onFailed = [r] { ++r->failed; };
        QObject::connect(r->player.get(), &PreviewPlayer::started, [r] { ++r->started; });
        return run;
    }

    static bool settled(const Run& run) {
        // Either outcome ends the wait, so callers still have to check which one came. False means
        // neither did within 30 seconds.
        return QTest::qWaitFor([&] { return run.started + run.failed > 0; }, 30000);
    }

    // Clips are kept in a folder of this test's own, so what is left there is what it left.
    void SetUp() override {
        mSavedTmp = qgetenv("TMPDIR");
        mTmp = test::makeTemporaryFolder("preview-tmp");
        qputenv("TMPDIR", QByteArray::fromStdString(mTmp.string()));
    }
    // The environment belongs to the whole process, so the next test would otherwise begin with
    // this one's folder.
    void TearDown() override { qputenv("TMPDIR", mSavedTmp); }
    [[nodiscard]] bool tmpIsEmpty() const { return std::filesystem::is_empty(mTmp); }

    QByteArray mSavedTmp;
    std::filesystem::path mTmp;
    FakeHttpServer fake;
    // Declared after the server, so it is destroyed first. Each Run is local to a test body and so
    // ends before both.
    QtHttpTransport transport{loopback()};
    static inline std::filesystem::path* sFolder = nullptr;
    static inline std::filesystem::path sClip;
};

TEST_F(PreviewPlayerTest, PlaysAFetchedClipFromAPrivateFileAtItsVolumeAndRemovesTheFile) {
    fake.enqueue(audio(readAll(sClip)));
    auto run = start(fake.url("/clips/a.m4a"), 0.5F);
    ASSERT_TRUE(settled(*run));
    ASSERT_EQ(run->started, 1);
    EXPECT_EQ(run->failed, 0);
    ASSERT_EQ(fake.targets(), std::vector<QByteArray>{"/clips/a.m4a"});

    const std::filesystem::path kept = run->player->clipPath().toStdString();
    ASSERT_EQ(kept.parent_path(), mTmp);
    ASSERT_TRUE(std::filesystem::exists(kept));
    // The mask leaves the nine read, write and execute bits, which must be exactly 0600: nobody
    // but the owner may read the clip.
    EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readAll(kept), readAll(sClip));

    auto local = AudioFile::open(sClip);
    const std::vector<float> want = test::decodeAll(*local);
    // The loop below divides by two to name the frame, which holds only for interleaved stereo.
    ASSERT_EQ(local->processingFormat().channels, 2);
    ASSERT_TRUE(run->player->durationSeconds());
    // Measured from the file's decoded length and not from the 1.2 seconds asked for, as encoding
    // can pad a clip.
    EXPECT_DOUBLE_EQ(*run->player->durationSeconds(),
                     static_cast<double>(local->length()) / local->processingFormat().sampleRate);
    ASSERT_NE(run->output, nullptr);
    // The extra 1024 frames carry the output past the last sample, so the clip can reach its end.
    const std::vector<float> heard = run->output->render(local->length() + 1024);
    for (size_t i = 0; i < want.size(); ++i) {
        // At volume 0.5 a decoded sample of 0.2 has to come out as 0.1.
        ASSERT_NEAR(heard[i], want[i] * 0.5F, 1e-5F) << "frame " << i / 2;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->ended > 0; }, 30000));
    EXPECT_EQ(run->ended, 1);
    EXPECT_DOUBLE_EQ(run->player->currentSeconds(), *run->player->durationSeconds());

    run->player.reset();
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(PreviewPlayerTest, AClipThatCannotLoadFailsOnceAndLeavesNoFile) {
    const QByteArray clip = readAll(sClip);
    struct Case {
        const char* name;
        FakeReply reply;
    };
    FakeReply missing;
    missing.status = 404;
    missing.body = "<html><body>gone</body></html>";
    FakeReply page;
    page.headers.append(
        std::pair<QByteArray, QByteArray>("Content-Type", "text/html; charset=utf-8"));
    page.body = "<!doctype html><html><body>sign in</body></html>";
    // With no type in the headers, the page has to be turned down for its contents.
    FakeReply untyped;
    untyped.body = "<!doctype html><html><body>sign in</body></html>";
    // The full length is announced but half is sent, so the transfer itself breaks. The case that
    // stops halfway below is a complete reply holding half a file, which only reading the audio
    // can reveal.
    FakeReply cutShort = audio(clip.left(clip.size() / 2));
    cutShort.contentLength = clip.size();
    cutShort.closeAfterBody = true;
    FakeReply dropped;
    dropped.close = true;
    FakeReply huge = audio("x");
    // One byte is sent, so it is the announced length alone that goes over the cap.
    huge.contentLength = PreviewPlayer::kMaxClipBytes + 1;
    const std::vector<Case> cases = {
        {"404 with a page", missing},
        {"a page served as html", page},
        {"a page without a type", untyped},
        {"a body cut short", cutShort},
        {"a clip whose file stops halfway", audio(clip.left(clip.size() / 2))},
        {"no body", audio({})},
        {"over the size cap", huge},
        {"the connection dropped", dropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.enqueue(c.reply);
        auto run = start(fake.url("/clips/a.m4a"));
        ASSERT_TRUE(settled(*run));
        // Gives a second failure or a late start the chance to arrive before the counts are
        // checked.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(run->failed, 1);
        EXPECT_EQ(run->started, 0);
        EXPECT_EQ(run->ended, 0);
        EXPECT_EQ(run->player->clipPlayer(), nullptr);
        EXPECT_EQ(run->player->currentSeconds(), 0.0);
        // Checked while the player still exists: a failed clip's file is gone without waiting for
        // the destructor.
        EXPECT_TRUE(tmpIsEmpty());
        run->player.reset();
    }
}

TEST_F(PreviewPlayerTest, AddressesThatMayNotBeFetchedFailWithoutARequest) {
    // The file address names a clip that exists and plays, so it is its scheme that must be
    // refused, not a missing file.
    for (const QUrl& url :
         {QUrl(), QUrl("file://" + QString::fromStdString(sClip.string())),
          QUrl("ftp://127.0.0.1/a.m4a"), QUrl("http://example.org/a.m4a"), QUrl("clips/a.m4a"),
          QUrl("data:audio/mp4;base64,AAAA")}) {
        SCOPED_TRACE(url.toString().toStdString());
        auto run = start(url);
        ASSERT_TRUE(settled(*run));
        EXPECT_EQ(run->failed, 1);
        EXPECT_EQ(run->started, 0);
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(PreviewPlayerTest, GoingAwayWhileTheClipIsFetchedCallsNothing) {
    FakeReply slow = audio(readAll(sClip));
    slow.stall = true;
    fake.enqueue(slow);
    auto run = start(fake.url("/clips/a.m4a"));
    // Waits until the server has the request, so the player goes away in the middle of a fetch and
    // not before it began.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.requests().empty(); }, 30000));
    run->player.reset();
    // The Run outlives its player, so a callback that still came through in these rounds would be
    // counted.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(run->failed + run->started + run->ended, 0);
}

} // namespace
} // namespace vorrata
