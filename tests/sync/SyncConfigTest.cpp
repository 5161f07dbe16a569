/*
 * Checks how the address of the relay connection is built: relayBase derives the WebSocket base
 * from the account address, and socketUrl adds the path and the token to such a base. Both return
 * no value for an address they do not accept.
 */
#include "sync/SyncConfig.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(SyncConfig, TheRelayBaseFollowsTheAccountBaseScheme) {
    const struct {
        const char* account;
        std::optional<QString> relay;
    } cases[] = {
        {"https://account.example", QStringLiteral("wss://account.example")},
        {"HTTPS://account.example/api/", QStringLiteral("wss://account.example")},
        {"http://127.0.0.1:8080", QStringLiteral("ws://127.0.0.1:8080")},
        {"ftp://account.example", std::nullopt},
        {"file:///tmp/x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        EXPECT_EQ(SyncConfig::relayBase(QUrl(QString::fromUtf8(c.account))), c.relay);
    }
}

TEST(SyncConfig, TheTokenTravelsEscapedAndOnlyOverTlsOrToLoopback) {
    const struct {
        const char* base;
        const char* token;
        bool allowLoopbackWs;
        const char* url; // nullptr: no URL, the token counts as none
    } cases[] = {
        {"wss://relay.example", "abc", false, "wss://relay.example/ws/sync?token=abc"},
        {"wss://relay.example/", "a b&c=d+e/#", false,
         "wss://relay.example/ws/sync?token=a%20b%26c%3Dd%2Be%2F%23"},
        {"WSS://relay.example", "t", false, "wss://relay.example/ws/sync?token=t"},
        {"ws://127.0.0.1:9000", "t", true, "ws://127.0.0.1:9000/ws/sync?token=t"},
        {"ws://[::1]:9000", "t", true, "ws://[::1]:9000/ws/sync?token=t"},
        {"ws://127.0.0.1:9000", "t", false, nullptr},
        {"ws://localhost:9000", "t", true, nullptr},
        {"ws://relay.example", "t", true, nullptr},
        {"https://relay.example", "t", true, nullptr},
        {"relay.example", "t", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.token);
        const auto url =
            SyncConfig::socketUrl(QString::fromUtf8(c.base), c.token, c.allowLoopbackWs);
        if (c.url == nullptr) {
            EXPECT_FALSE(url);
        } else {
            ASSERT_TRUE(url);
            // The encoded form keeps the percent escapes, which are what this test is about.
            EXPECT_EQ(url->toEncoded().toStdString(), c.url);
        }
    }
}

} // namespace
} // namespace vorrata
