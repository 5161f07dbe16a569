#pragma once

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <string>

namespace vorrata {

/**
 * Where updates come from and where they go. The build gives the defaults (the feed address,
 * the releases' Ed25519 public key as base64 of its 32 raw bytes, the check interval); an
 * optional `~/.vorrata/update.json` overrides any of "feed", "publicKey", "intervalSeconds",
 * "prefix" and "allowLoopbackHttp".
 */
struct UpdateSettings {
    QUrl feed;             // empty: this build has no feed
    std::string publicKey; // the 32 raw bytes; empty when none is known
    std::chrono::seconds interval{86400};
    std::filesystem::path prefix; // holds one folder per version and the link "current"
    bool allowLoopbackHttp = false;
    std::chrono::milliseconds stallTimeout{60000}; // a download with no byte for this long fails

    /** The build's defaults with the user's file over them. A broken file is ignored. */
    [[nodiscard]] static UpdateSettings load();
    /** "linux-" and this machine's processor architecture, as the feed names platforms. */
    [[nodiscard]] static std::string platform();
};

} // namespace vorrata
