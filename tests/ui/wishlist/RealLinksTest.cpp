// The wishlist and the link cards against the desktop's own tools: the program's window in an X
// server, a link handed over by xdg-open to a second start of the program, the media player
// read with playerctl, the sound of a preview recorded from the sink with parec, the clipboard
// read with xclip and the wishlist's rows read from the library file. Runs through
// tests/ui/search/real-keys, which gives it an X server, a session bus and a sink of its own;
// elsewhere it skips.
#include "app/Application.h"
#include "app/ProgramMain.h"
#include "database/LibraryPaths.h"
#include "fakes/ArtworkFake.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/ShareFake.h"
#include "fakes/WishlistFake.h"
#include "support/AudioFixture.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "support/RealInput.h"
#include "support/ToolRun.h"
#include "ui/sharing/AddLinkCardModel.h"
#include "ui/sharing/ShareLinkCardModel.h"
#include "ui/sharing/ShareLinkFlow.h"
#include "ui/sharing/ShareLinkModel.h"
#include "app/InstanceChannel.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"
#include "ui/wishlist/WishlistScreenModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = test::kRealWaitMs;

using Ran = test::ToolRun;

Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return test::runReal(program, arguments, environment);
}

QString playerctl(const QString& what, const QString& expected) {
    QStringList arguments{QStringLiteral("-p"), QStringLiteral("vorrata")};
    arguments += what.split(u' ');
    return test::waitForOutput(QStringLiteral("playerctl"), arguments, expected);
}

// One song in the library, so quiet that any loud sound in the sink is a preview.
void makeLibrary() {
    test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Song"}, 60, 0.001);
}

// xdg-open hands "vorrata:" links to the program, as an installed copy's desktop entry does.
void registerLinkHandler(const std::string& program) {
    const auto home = test::temporaryHome();
    std::filesystem::create_directories(home / ".local/share/applications");
    std::filesystem::create_directories(home / ".config");
    std::ofstream(home / ".local/share/applications/vorrata-links.desktop")
        << "[Desktop Entry]\nType=Application\nName=Vorrata\nExec=" << program
        << " %u\nMimeType=x-scheme-handler/vorrata;\nNoDisplay=true\n";
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/vorrata=vorrata-links.desktop\n";
}

QProcessEnvironment linkEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The plain opener, whatever desktop the machine runs; the second start only hands the link
    // over and ends, and what it leaves at exit is not what is tested.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("DESKTOP_SESSION"));
    environment.remove(QStringLiteral("BROWSER"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

// The fake account service: share links from the fixtures, the wishlist's search, adds and
// removes, and the preview clip itself.
test::FakeHttpServer::Handler serviceHandler(QByteArray clip) {
    auto share = test::shareHandler(test::defaultShareFixtures());
    auto wishlist = test::wishlistHandler();
    return [share, wishlist, clip](const test::FakeRequest& request) {
        const QByteArray path = test::targetPath(request.target);
        if (path.startsWith("/clips/")) {
            test::FakeReply reply;
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("audio/mp4")));
            reply.body = clip;
            return reply;
        }
        if (path == "/share/search" || path.startsWith("/wishlist")) {
            return wishlist(request);
        }
        return share(request);
    };
}

Application::Options serviceOptions(const QUrl& account) {
    Application::Options options;
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    options.services.lrclibBase = nowhere;
    options.services.albumSearchBase = nowhere;
    options.services.accountBase = account;
    options.services.artistSearchBase = nowhere;
    options.services.storeWebBase = nowhere;
    options.services.artistPlatformBase = nowhere;
    options.services.allowLoopbackHttp = true;
    options.memoryKeyStore = true;
    options.accessToken = "real-links-token";
    return options;
}

// The model of the card item of that name while the window shows one; null otherwise.
template <typename T> T* cardOf(QQuickWindow& window, const QString& name) {
    std::vector<QQuickItem*> items;
    test::itemsUnder(window.contentItem(), items);
    for (QQuickItem* item : items) {
        if (item->objectName() == name && item->isVisible()) {
            if (auto* model = qobject_cast<T*>(item->property("model").value<QObject*>())) {
                return model;
            }
        }
    }
    return nullptr;
}

template <typename T> T* shownCard(QQuickWindow& window, const QString& name) {
    T* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = cardOf<T>(window, name)) != nullptr; }, kWaitMs);
    return found;
}

// Presses the add-link card's button with that label; false when it has none.
bool press(AddLinkCardModel& card, const QString& label) {
    const QVariantList buttons = card.property("buttons").toList();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i].toMap().value(QStringLiteral("label")).toString() == label) {
            card.press(i);
            return true;
        }
    }
    return false;
}

// Reads the sink's sound while it lives, keeping the loudest sample heard.
class SinkRecorder {
public:
    explicit SinkRecorder(const QString& sink) {
        QObject::connect(&mProcess, &QProcess::readyReadStandardOutput, [this] { take(); });
        mProcess.start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                        QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=1")});
        mStarted = mProcess.waitForStarted(kWaitMs);
    }
    ~SinkRecorder() {
        mProcess.kill();
        mProcess.waitForFinished(kWaitMs);
    }
    [[nodiscard]] bool started() const { return mStarted; }
    [[nodiscard]] int loudest() const { return mLoudest; }
    void reset() { mLoudest = 0; }

private:
    void take() {
        mPending += mProcess.readAllStandardOutput();
        const qsizetype whole = mPending.size() / 2 * 2;
        for (qsizetype i = 0; i < whole; i += 2) {
            int16_t sample = 0;
            std::memcpy(&sample, mPending.constData() + i, 2);
            mLoudest = std::max(mLoudest, std::abs(int(sample)));
        }
        mPending.remove(0, whole);
    }

    QProcess mProcess;
    QByteArray mPending;
    int mLoudest = 0;
    bool mStarted = false;
};

// The result row's artwork in the window, where a real pointer clicks it.
QQuickItem* resultArtwork(QQuickWindow& window, int row) {
    QQuickItem* list = test::namedItem(window.contentItem(), QStringLiteral("wishlistRows"));
    if (list == nullptr) {
        return nullptr;
    }
    QQuickItem* slot = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, slot),
                              Q_ARG(int, row));
    return slot != nullptr ? test::namedItem(slot, QStringLiteral("previewArt")) : nullptr;
}

TEST(RealLinks, LinksPlaybackPreviewsClipboardAndTheStoredWishlist) {
    if (QGuiApplication::platformName() != u"xcb") {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    for (const char* tool : {"xdg-open", "parec", "xclip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is missing (scripts/setup installs it)";
        }
    }
    const QString sink = qEnvironmentVariable("PULSE_SINK");
    if (sink.isEmpty()) {
        GTEST_SKIP() << "needs a sink of its own (PULSE_SINK)";
    }
    const std::string program = qEnvironmentVariable("VORRATA_PROGRAM").toStdString();
    ASSERT_FALSE(program.empty()) << "VORRATA_PROGRAM names the program xdg-open starts";
    makeLibrary();
    registerLinkHandler(program);
    const auto clipFile = test::makeAudioFile(
        test::temporaryHome(), "clip", test::AudioSpec().format("m4a").seconds(3).tone(880.0, 0.5));
    QFile clip(QString::fromStdString(clipFile.string()));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    test::FakeHttpServer service;
    service.setHandler(serviceHandler(clip.readAll()));

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application application(serviceOptions(service.url()));
    ASSERT_TRUE(application.start());
    InstanceChannel channel(service.url().host());
    ASSERT_TRUE(
        passLinksTo(application, channel,
                    InstanceChannel::endpointFor(LibraryPaths::databaseFile().parent_path())));
    QQuickWindow& window = *application.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return application.isLibraryShown(); }, kWaitMs));
    window.setPosition(0, 0);
    window.resize(1360, 800);

    // A link opened from outside reaches the running window's card; Add stores the song.
    const Ran opened = run(QStringLiteral("xdg-open"), {QStringLiteral("vorrata://add/AbC1234")},
                           linkEnvironment());
    ASSERT_TRUE(opened.finished && opened.exitCode == 0) << opened.errors.toStdString();
    QPointer<AddLinkCardModel> card =
        shownCard<AddLinkCardModel>(window, QStringLiteral("AddLinkCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->stageName() == u"ready"; }, kWaitMs))
        << card->stageName().toStdString();
    EXPECT_EQ(card->songTitle(), QStringLiteral("Midnight Harbour"));
    // With a preferred link the card offers it first and the add beside it.
    ASSERT_TRUE(press(*card, QStringLiteral("Add to wishlist")));
    EXPECT_EQ(test::libraryAnswer(QStringLiteral("select title from wishlist"),
                                  QStringLiteral("Midnight Harbour")),
              QStringLiteral("Midnight Harbour"));
    card->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cardOf<AddLinkCardModel>(window, QStringLiteral("AddLinkCard")) == nullptr; },
        kWaitMs));

    // A song of the library plays from its card, which then closes.
    ASSERT_TRUE(run(QStringLiteral("xdg-open"), {QStringLiteral("vorrata://add/InLib01")},
                    linkEnvironment())
                    .finished);
    card = shownCard<AddLinkCardModel>(window, QStringLiteral("AddLinkCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->stageName() == u"inLibrary"; }, kWaitMs))
        << card->stageName().toStdString();
    ASSERT_TRUE(press(*card, QStringLiteral("Play")));
    EXPECT_EQ(playerctl(QStringLiteral("metadata title"), QStringLiteral("Harbour Song")),
              QStringLiteral("Harbour Song"));
    EXPECT_EQ(playerctl(QStringLiteral("status"), QStringLiteral("Playing")),
              QStringLiteral("Playing"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return cardOf<AddLinkCardModel>(window, QStringLiteral("AddLinkCard")) == nullptr; },
        kWaitMs));

    // A shared song's link goes to the desktop's clipboard.
    const Track& song = application.library()->tracks().front();
    application.windowContext()->shareLink()->shareTrack(QString::fromStdString(song.id));
    QPointer<ShareLinkCardModel> shareCard =
        shownCard<ShareLinkCardModel>(window, QStringLiteral("ShareLinkCard"));
    ASSERT_NE(shareCard, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shareCard->showsLinkButtons(); }, kWaitMs));
    shareCard->copyLink();
    EXPECT_EQ(test::waitForOutput(
                  QStringLiteral("xclip"),
                  {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                  QStringLiteral("https://vorrata.example/s/Xy12345")),
              QStringLiteral("https://vorrata.example/s/Xy12345"));
    application.windowContext()->shareLink()->clear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return cardOf<ShareLinkCardModel>(window, QStringLiteral("ShareLinkCard")) == nullptr;
        },
        kWaitMs));

    // A preview clicked while the song plays holds the player paused, sounds, and gives the
    // player back when its clip ends.
    application.windowContext()->select(Destination::Kind::Wishlist);
    WishlistScreenModel* screen = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (screen = window.findChild<WishlistScreenModel*>()) != nullptr; }, kWaitMs);
    ASSERT_NE(screen, nullptr);
    screen->setQuery(QStringLiteral("Blue Hour"));
    screen->submitSearch();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->searchState() == WishlistScreenModel::SearchState::Done; }, kWaitMs));
    int row = -1;
    for (int i = 0; i < screen->rowCount() && row < 0; ++i) {
        if (screen->kindAt(i) == WishlistScreenModel::RowKind::Result &&
            screen->valueAt(i, WishlistScreenModel::HasPreviewRole).toBool()) {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    QQuickItem* artwork = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (artwork = resultArtwork(window, row)) != nullptr; },
                                kWaitMs));
    // The closed cards' scrim takes clicks until it has faded out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const char* name : {"shareOverlay", "addLinkOverlay"}) {
                QQuickItem* overlay =
                    test::namedItem(window.contentItem(), QString::fromLatin1(name));
                if (overlay == nullptr || overlay->isVisible()) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    SinkRecorder recorder(sink);
    ASSERT_TRUE(recorder.started());
    window.requestActivate();
    test::clickAt(*artwork);
    EXPECT_EQ(playerctl(QStringLiteral("status"), QStringLiteral("Paused")),
              QStringLiteral("Paused"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.loudest() > 3000; }, kWaitMs))
        << "loudest sample " << recorder.loudest();
    EXPECT_EQ(playerctl(QStringLiteral("status"), QStringLiteral("Playing")),
              QStringLiteral("Playing"));
    EXPECT_EQ(screen->valueAt(row, WishlistScreenModel::PreviewStateRole).toString(),
              QStringLiteral("idle"));

    // An added result is a row of the library's wishlist until it is removed.
    const QString added = screen->valueAt(row, WishlistScreenModel::IdRole).toString();
    screen->addResult(added);
    EXPECT_EQ(
        test::libraryAnswer(QStringLiteral("select count(*) from wishlist where id = 'w2' and "
                                           "title = 'Blue Hour' and artUrl like 'http%'"),
                            QStringLiteral("1")),
        QStringLiteral("1"));
    const size_t asked = service.requests().size();
    screen->removeItem(QStringLiteral("w2"));
    EXPECT_EQ(test::libraryAnswer(QStringLiteral("select count(*) from wishlist where id = 'w2'"),
                                  QStringLiteral("0")),
              QStringLiteral("0"));
    // The account is asked to drop it too; the test ends only once that request has been
    // answered and its answer taken, or its coroutine would still be waiting at exit.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<test::FakeRequest> requests = service.requests();
            return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(asked),
                               requests.end(), [](const test::FakeRequest& request) {
                                   return request.method == "DELETE" ||
                                          request.target.contains("w2");
                               });
        },
        test::kRealWaitMs));
    QTest::qWait(500);
}

} // namespace
} // namespace vorrata
