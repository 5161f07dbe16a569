/*
 * Drives a PairingDesk through opening, renaming, attempts, pairing and closing, with the time
 * handed in as an argument so that expiry needs no waiting. open() returns the session whose
 * secret attempt() must be given; a matching attempt returns the session's current name and uses
 * the session up. markPaired() then sets what status() reports until the next open() clears it.
 * The last test races threads for one secret.
 */
#include "server/PairingDesk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

constexpr int64_t kNow = 1'700'000'000'000;

TEST(PairingSession, SecretsMatchOnlyWhenEveryByteIsEqual) {
    struct Row {
        const char* a;
        const char* b;
        bool match;
    } rows[] = {
        {"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
        {"abc", "ab", false}, {"ab", "abc", false}, {"Abc", "abc", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(PairingSession::secretsMatch(row.a, row.b), row.match);
    }
}

TEST(PairingDesk, StatusAndAttemptAroundExpiry) {
    PairingDesk desk;
    PairingSession session = desk.open(kNow, "Phone", std::nullopt);
    EXPECT_EQ(session.expiresAt, kNow + 300'000);
    int64_t end = session.expiresAt;
    // The end is exclusive: at end - 1 the session is open, at end itself it is expired and even
    // its own secret is refused.
    EXPECT_EQ(desk.status(end - 1), (PairingStatus{PairingStatus::Kind::Open, end, {}}));
    EXPECT_EQ(desk.status(end).kind, PairingStatus::Kind::Expired);
    EXPECT_FALSE(desk.attempt(session.secret, end));
    EXPECT_EQ(desk.status(end).kind, PairingStatus::Kind::Expired) << "expiry is no transition";
    desk.setName("Renamed");
    // Neither the Expired status nor the refused attempt removed the session, so an earlier time
    // finds it usable again, under the name set in between.
    EXPECT_EQ(desk.attempt(session.secret, end - 1), "Renamed") << "an expired session renames";
}

TEST(PairingDesk, WrongSecretsLeaveTheSessionOpenAndTheRightOneWorksOnce) {
    PairingDesk desk;
    PairingSession session = desk.open(kNow, "Phone", "acct");
    std::string lastChanged = session.secret;
    // Writing 'B' when the secret already ends in 'A' guarantees a changed character; a fixed
    // replacement would now and then leave the right secret in place.
    lastChanged.back() = lastChanged.back() == 'A' ? 'B' : 'A';
    for (const std::string& wrong : {lastChanged, session.secret.substr(0, 42), std::string()}) {
        EXPECT_FALSE(desk.attempt(wrong, kNow));
    }
    EXPECT_EQ(desk.status(kNow).kind, PairingStatus::Kind::Open);
    EXPECT_EQ(desk.attempt(session.secret, kNow), "Phone");
    EXPECT_EQ(desk.status(kNow).kind, PairingStatus::Kind::None);
    EXPECT_FALSE(desk.attempt(session.secret, kNow));
    desk.markPaired("device-1");
    EXPECT_EQ(desk.status(kNow), (PairingStatus{PairingStatus::Kind::Paired, 0, "device-1"}));
}

TEST(PairingDesk, OpeningReplacesTheSessionAndForgetsThePairedDevice) {
    PairingDesk desk;
    PairingSession first = desk.open(kNow, "One", std::nullopt);
    desk.markPaired("device-1");
    desk.setName("ignored while paired");
    EXPECT_EQ(desk.status(kNow).kind, PairingStatus::Kind::Paired);
    // Opened twice on purpose: the first call has to drop the paired device, the second has to
    // replace a session that is still open.
    desk.open(kNow, "Two", std::nullopt);
    PairingSession second = desk.open(kNow, "Three", std::nullopt);
    EXPECT_EQ(desk.status(kNow).kind, PairingStatus::Kind::Open);
    EXPECT_FALSE(desk.attempt(first.secret, kNow));
    EXPECT_EQ(desk.attempt(second.secret, kNow), "Three");
    desk.close();
    desk.setName("ignored when closed");
    EXPECT_EQ(desk.status(kNow).kind, PairingStatus::Kind::None);
}

TEST(PairingDesk, OfManyThreadsPresentingOneSecretExactlyOneIsAccepted) {
    PairingDesk desk;
    PairingSession session = desk.open(kNow, "Phone", std::nullopt);
    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            // The threads spin until all are created, so that their attempts overlap; otherwise an
            // early one could be done before the last one starts.
            while (!go) {
            }
            if (desk.attempt(session.secret, kNow))
                ++accepted;
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(accepted, 1);
}

} // namespace
} // namespace vorrata
