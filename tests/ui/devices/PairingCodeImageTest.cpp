/*
 * Checks which picture a pairing code's view gets from PairingCodeImageProvider. The first test
 * hands the provider pictures directly and asks by generation number; the second lets it follow a
 * DevicesModel and asks from within the model's own signal, where a picture stored too late would
 * be missed. The second also takes the provider down before the model.
 */
#include "ui/devices/PairingCodeImageProvider.h"

#include "DevicesTestSupport.h"
#include "base/UserDefaults.h"
#include "database/DatabaseOwner.h"
#include "fakes/FakeLanServer.h"
#include "lib/image/QrCodeImage.h"
#include "support/ManualClock.h"
#include "ui/devices/DevicesModel.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vorrata {
namespace {

TEST(PairingCodeImage, OnlyTheShownGenerationGetsThePicture) {
    const auto code = qrCodeImage("vorrata://pair?v=2&s=SECRET");
    ASSERT_TRUE(code);
    PairingCodeImageProvider provider;
    provider.show(7, &*code);

    struct Case {
        const char* id;
        bool picture;
    };
    // Only the exact number shown, 7, is served. Its neighbours 6 and 8 fail, and so do ids that
    // aren't a plain number: "7x" must not pass for its leading 7.
    for (const auto& c : {Case{"7", true}, Case{"6", false}, Case{"8", false}, Case{"", false},
                          Case{"7x", false}, Case{"-1", false}}) {
        // Starts at a size no image has, so the check below fails if the provider leaves it unset.
        // A refused id must report 0 by 0, the size of a null image.
        QSize size(-5, -5);
        const QImage image = provider.requestImage(QString::fromLatin1(c.id), &size, {220, 220});
        EXPECT_EQ(!image.isNull(), c.picture) << c.id;
        EXPECT_EQ(size, image.size()) << c.id;
        if (c.picture) {
            // Served as drawn: the view scales it without smoothing.
            EXPECT_EQ(image, *code);
        }
    }

    // A ticket without a picture (or none shown) serves nothing, even for its generation.
    provider.show(8, nullptr);
    QSize size;
    // Generation 8 is current but has no picture, and 7 must be gone too: showing 8 replaces what
    // was there before.
    EXPECT_TRUE(provider.requestImage(QStringLiteral("8"), &size, {}).isNull());
    EXPECT_TRUE(provider.requestImage(QStringLiteral("7"), &size, {}).isNull());
}

TEST(PairingCodeImage, AViewAskingWhenTheTicketShowsFindsItsPicture) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json").toStdString());
    test::ManualClock clock;
    test::FakeLanServer server;
    server.nextTicket = PairingTicket{"vorrata://pair?v=2&s=SECRET", 1'700'000'300'000, true};
    DevicesModel::Options options;
    options.library = std::make_shared<DatabaseOwner>(dir.filePath("vorrata.db").toStdString());
    // A fixed time, 300,000 ms before the ticket's 1'700'000'300'000, keeps the outcome free of
    // the real date.
    options.now = [] { return int64_t{1'700'000'000'000}; };
    options.lanAddresses = [] { return std::vector<std::string>{"192.0.2.10"}; };
    auto devices = std::make_unique<DevicesModel>(defaults, clock, options);
    test::run(devices->startServer(server));
    auto provider = std::make_unique<PairingCodeImageProvider>();
    provider->follow(*devices);

    // As a view does: asked from the change's own notification.
    std::vector<bool> found;
    // The slot runs inside the signal's emission, so the picture must already be with the provider
    // when pairingChanged is sent. Notifications without a pairing are passed over.
    QObject::connect(devices.get(), &DevicesModel::pairingChanged, [&] {
        if (devices->pairing()) {
            QSize size;
            const auto id = QString::number(devices->pairingPicture());
            found.push_back(!provider->requestImage(id, &size, {}).isNull());
        }
    });
    devices->beginPairing();
    ASSERT_TRUE(test::pumpUntil([&] { return !found.empty(); }));
    // One entry, and true: a first request that found nothing would leave false here, even if a
    // later one succeeded.
    EXPECT_EQ(found, std::vector<bool>{true});

    // The provider may go first: the model then calls nothing.
    provider.reset();
    // Ending the pairing with the provider gone would reach a dead object if the model still held
    // its callback; the check below wants that callback empty.
    devices->endPairing();
    test::pump();
    EXPECT_FALSE(devices->onPairingPicture);
    server.ticketLatch->open(0);
    server.startLatch->open(0);
    devices.reset();
    // Gives events still queued after the model's end their turn while the server, clock and
    // defaults it was given still exist.
    test::pump();
}

} // namespace
} // namespace vorrata
