// Proves each test service of scripts/services is really there and does its job, so a
// later test that relies on one never passes or fails for the wrong reason.
#include "base/SecureRandom.h"
#include "support/Process.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace vorrata {
namespace {

using test::runProcess;

// GetId is a method of the bus daemon itself, so a reply needs no other service on the bus. Both
// buses are tried even when the first fails, because the check is non-fatal.
TEST(Services, SessionAndSystemBusesAnswer) {
    VORRATA_REQUIRE_SERVICE("dbus");
    for (const char* bus : {"--session", "--system"}) {
        SCOPED_TRACE(bus);
        auto r = runProcess({"dbus-send", bus, "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

TEST(Services, ToneWrittenToTheNullSinkComesBackFromItsMonitor) {
    VORRATA_REQUIRE_SERVICE("pulse");
    auto folder = test::makeTemporaryFolder();
    auto tone = (folder / "tone.wav").string();
    auto recording = (folder / "monitor.raw").string();
    ASSERT_EQ(runProcess({"sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "1.0", "sine",
                          "1000", "vol", "0.5"})
                  .exitCode,
              0);
    // The recorder starts in the background, and playback waits until pactl lists a source output,
    // for at most 400 × 0.05 = 20 s of sleeps; a tone played earlier would be lost. The extra
    // second lets the tail arrive, and waiting for the killed recorder means its file is finished
    // before it is read. The script exits with paplay's status, not the recorder's.
    std::string script = "parec -d \"$VORRATA_NULL_SINK.monitor\" --format=s16le --rate=48000 "
                         "--channels=1 --latency-msec=20 > '" +
                         recording +
                         "' & rec=$!; "
                         "for i in $(seq 400); do pactl list short source-outputs | grep -q . "
                         "&& break; sleep 0.05; done; paplay -d \"$VORRATA_NULL_SINK\" '" +
                         tone +
                         "'; st=$?; "
                         "sleep 1; kill $rec; wait $rec 2>/dev/null; exit $st";
    auto r = runProcess({"sh", "-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::ifstream in(recording, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // At 48000 mono samples a second and two bytes each, half a second is 48000 bytes.
    ASSERT_GT(raw.size(), 48000u) << "the monitor delivered less than half a second";
    const auto* samples = reinterpret_cast<const int16_t*>(raw.data());
    size_t count = raw.size() / 2;
    double peak = 0;
    size_t crossings = 0;
    for (size_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(samples[i] / 32768.0));
        // A crossing is a change of sign between neighbours, with zero counted as positive, so
        // pure silence gives none.
        if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
    }
    // The tone was written at half volume, so its peak should be near 0.5; 0.3 leaves a margin.
    EXPECT_GT(peak, 0.3) << "the tone did not reach the monitor";
    // A 1 kHz sine crosses zero about 2000 times in the second it plays.
    EXPECT_GT(crossings, 1500u);
}

TEST(Services, AvahiBrowseSeesAServicePublishedOnLoopback) {
    VORRATA_REQUIRE_SERVICE("avahi");
    std::string name = "VorrataTest-" + randomUuid().substr(0, 8);
    // The exit code starts as 1 and turns 0 once a browse lists the name. Up to 60 tries, each
    // after half a second, give the announcement at least 30 s. The random suffix keeps grep from
    // matching another publisher's service.
    std::string script = "avahi-publish -s '" + name +
                         "' _vorrata._tcp 8384 info=test >/dev/null 2>&1 & pub=$!; "
                         "found=1; for i in $(seq 60); do sleep 0.5; "
                         "if avahi-browse -p -t -r _vorrata._tcp 2>/dev/null | grep -q '" +
                         name +
                         "'; then found=0; break; fi; "
                         "done; kill $pub; wait $pub 2>/dev/null; exit $found";
    auto r = runProcess({"sh", "-c", script});
    EXPECT_EQ(r.exitCode, 0) << "avahi-browse never saw " << name << ": " << r.output;
}

TEST(Services, KeyringStoresAndReadsASecret) {
    VORRATA_REQUIRE_SERVICE("keyring");
    // A fresh account name means the lookup can't find an entry left by another run.
    std::string account = randomUuid();
    std::string secret = "s3cr3t-" + randomUuid();
    // secret-tool reads the secret from standard input, not from its arguments.
    auto stored = runProcess({"secret-tool", "store", "--label=Vorrata test", "service",
                              "vorrata-test", "account", account},
                             secret);
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    auto read =
        runProcess({"secret-tool", "lookup", "service", "vorrata-test", "account", account});
    // These checks are non-fatal so that the clear below still runs and removes the entry after a
    // failed lookup.
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, secret);
    EXPECT_EQ(runProcess({"secret-tool", "clear", "service", "vorrata-test", "account", account})
                  .exitCode,
              0);
}

} // namespace
} // namespace vorrata
