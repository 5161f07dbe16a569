/*
 * Gives server tests a running LibraryServer over a library in a private HOME, and a TLS client to
 * talk to it. SetUp() prepares the database connections and options but starts nothing, so a test
 * can change the options before it calls startServer(). After that, send() makes single requests
 * and pair() obtains a device key, which bearer() turns into a request header. What the server
 * reports is collected by RecordingEvents.
 */
#pragma once

#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "server/LibraryServer.h"
#include "server/LibraryServerEvents.h"
#include "server/PairLink.h"
#include "server/ServerTLSKeyStore.h"
#include "support/TlsTestClient.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace vorrata::test {

/** Keeps every event the server reports. Any thread. */
class RecordingEvents : public LibraryServerEvents {
public:
    void deviceRegistered(const DeviceRegistration& registration) override {
        std::lock_guard lock(mMutex);
        mRegistrations.push_back(registration);
    }
    void editsApplied(const std::vector<std::string>& editIds) override {
        std::lock_guard lock(mMutex);
        mEdits.push_back(editIds);
    }
    // Returns a copy made under the lock, so a test can walk through it while the server goes on
    // adding.
    std::vector<DeviceRegistration> registrations() {
        std::lock_guard lock(mMutex);
        return mRegistrations;
    }
    std::vector<std::vector<std::string>> edits() {
        std::lock_guard lock(mMutex);
        return mEdits;
    }

private:
    // Guards both lists, which server threads write while the test's thread reads.
    std::mutex mMutex;
    std::vector<DeviceRegistration> mRegistrations;
    std::vector<std::vector<std::string>> mEdits;
};

/** A library in a private HOME and a server over it on 127.0.0.1, any free port. */
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        writer = std::make_unique<DesktopLibraryWriter>();
        reader = std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned,
                                                        LibraryPaths::databaseFile().string());
        options.bindAddress = "127.0.0.1";
        options.publishBonjour = false;
        options.inhibitSleep = false;
        // The documents read beside the server's reader, as the program's do.
        options.openReader = [] {
            // Each call opens a new connection, so no reader is shared with the fixture's own.
            return std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned,
                                                          LibraryPaths::databaseFile().string());
        };
    }

    // The server goes first, while the reader, writer, keys and events it was given are still
    // alive.
    void TearDown() override { server.reset(); }

    void startServer() {
        server = std::make_unique<LibraryServer>(*reader, *writer, *writer, keys, &events,
                                                 LibraryPaths::artDirectory(),
                                                 LibraryPaths::artistImagesDirectory(), options);
        // Port 0 lets the system pick a free port, which port() reads back, so tests running side
        // by side do not collide.
        server->startAndWait(0);
    }

    // Needs a started server: the optional is read without a check.
    uint16_t port() { return *server->boundPort(); }

    std::optional<TestResponse>
    send(const std::string& method, const std::string& target, const std::string& body = {},
         const std::vector<std::pair<std::string, std::string>>& fields = {}) {
        // A new client for each request, so no connection state carries over from one send() to
        // the next.
        TlsTestClient client(port());
        return client.request(method, target, body, fields);
    }

    /** Opens a window and pairs `deviceId` through the pair route; returns its key. */
    std::string pair(const std::string& deviceId, const std::string& name = "Phone") {
        // The secret travels as it would to a phone: taken from the ticket's link, then posted
        // with the device id. The checks are EXPECTs because a function that returns a value
        // cannot use ASSERT.
        std::optional<PairingTicket> ticket = server->openPairingAndWait(name);
        EXPECT_TRUE(ticket);
        auto link = std::get<PairLink>(PairLink::decode(ticket->link));
        nlohmann::json body{{"secret", link.secret}, {"deviceId", deviceId}, {"deviceName", "x"}};
        auto answer = send("POST", "/pair", body.dump());
        EXPECT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        return nlohmann::json::parse(answer->body).at("key").get<std::string>();
    }

    static std::pair<std::string, std::string> bearer(const std::string& key) {
        return {"Authorization", "Bearer " + key};
    }

    // Declared first and so destroyed last: the private HOME outlasts the connections to the
    // database inside it.
    ScopedHome home;
    std::unique_ptr<DesktopLibraryWriter> writer;
    std::unique_ptr<DesktopLibraryReader> reader;
    InMemoryServerTLSKeyStore keys;
    RecordingEvents events;
    LibraryServerOptions options;
    std::unique_ptr<LibraryServer> server;
};

} // namespace vorrata::test
