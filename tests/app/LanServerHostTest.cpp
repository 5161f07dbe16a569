#include "app/LanServerHost.h"

#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "server/LibraryServer.h"
#include "server/PairLink.h"
#include "support/TlsTestClient.h"
#include "support/AudioFixture.h"
#include "support/LibraryFixtures.h"
#include "support/ScopedHome.h"
#include "support/Services.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace vorrata {
namespace {

std::string bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The application's own server host, over a library holding one FLAC: a phone that converts
// gets AAC made into the converted folder, so the host hands its server a transcoder.
TEST(LanServerHost, ConvertsLosslessMusicForAPhoneThatAsks) {
    VORRATA_REQUIRE_SERVICE("keyring");
    test::ScopedHome home;
    const std::filesystem::path music = LibraryPaths::artDirectory().parent_path() / "music";
    std::filesystem::create_directories(music);
    const std::filesystem::path flac =
        test::makeAudioFile(music, "song", test::AudioSpec().seconds(2));
    DesktopLibraryWriter writer;
    writer.write([&](WriteTransaction& tx) {
        test::SongFixture song;
        song.id = "flac";
        song.filePath = flac.string();
        song.mimeType = "audio/flac";
        song.fileSize = std::nullopt;
        test::insertSong(tx, song);
    });

    LibraryServerOptions options;
    options.bindAddress = "127.0.0.1";
    options.publishBonjour = false;
    options.inhibitSleep = false;
    DatabaseOwner library(LibraryPaths::databaseFile());
    LanServerHost host(library, {}, options);
    host.server().startAndWait(0);
    const uint16_t port = *host.server().boundPort();

    std::optional<PairingTicket> ticket = host.server().openPairingAndWait("Phone");
    ASSERT_TRUE(ticket);
    auto link = std::get<PairLink>(PairLink::decode(ticket->link));
    nlohmann::json pairing{{"secret", link.secret}, {"deviceId", "a"}, {"deviceName", "x"}};
    auto paired = test::TlsTestClient(port).request("POST", "/pair", pairing.dump());
    ASSERT_TRUE(paired);
    ASSERT_EQ(paired->status, 200);
    const std::string key = nlohmann::json::parse(paired->body).at("key").get<std::string>();
    writer.write([](WriteTransaction& tx) {
        tx.exec("UPDATE devices SET convertLossless = 1, convertBitrate = 128 WHERE id = 'a'");
    });

    auto answer = test::TlsTestClient(port).request("GET", "/music/flac", "",
                                                    {{"Authorization", "Bearer " + key}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->fields["content-type"], "audio/mp4");
    EXPECT_EQ(answer->body, bytes(LibraryPaths::convertedDirectory() / "flac.128kbps.m4a"));
    host.stopAndWait();
}

} // namespace
} // namespace vorrata
