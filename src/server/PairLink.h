#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorrata {

/**
 * Why a text is not a usable pair link. `key` names the link key at fault for Malformed;
 * `version` the number given for UnsupportedVersion.
 */
class PairLinkError {
public:
    enum class Kind { UnsupportedVersion, Malformed, NotAPairLink };

    [[nodiscard]] static PairLinkError unsupportedVersion(int64_t version) {
        return PairLinkError(Kind::UnsupportedVersion, {}, version);
    }
    [[nodiscard]] static PairLinkError malformed(std::string key) {
        return PairLinkError(Kind::Malformed, std::move(key), 0);
    }
    [[nodiscard]] static PairLinkError notAPairLink() {
        return PairLinkError(Kind::NotAPairLink, {}, 0);
    }

    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    [[nodiscard]] const std::string& key() const noexcept { return mKey; }
    [[nodiscard]] int64_t version() const noexcept { return mVersion; }

    bool operator==(const PairLinkError&) const = default;

private:
    PairLinkError(Kind kind, std::string key, int64_t version)
        : mKind(kind), mKey(std::move(key)), mVersion(version) {}
    Kind mKind;
    std::string mKey;
    int64_t mVersion;
};

/**
 * What a phone needs to reach and trust this server, as the one line a QR code carries:
 * "vorrata://pair?v=2&sid=…&name=…&hosts=…&port=…&fp=…&s=…[&acct=…]". A plain value.
 */
struct PairLink {
    static constexpr int64_t kVersion = 2;
    /** The most addresses one link names. */
    static constexpr size_t kMaxHosts = 4;

    std::string serverId;
    std::string serverName;
    std::vector<std::string> hosts;
    int port = 0;
    std::string fingerprint;
    std::string secret;
    std::optional<std::string> accountCode;

    /** The link text; values percent-encoded over the unreserved set. Any thread. */
    [[nodiscard]] std::string encode() const;

    /** Reads a link; the first failed check decides the error. Never throws but bad_alloc. */
    [[nodiscard]] static std::variant<PairLink, PairLinkError> decode(std::string_view text);

    bool operator==(const PairLink&) const = default;
};

/** The two 43-character values a link carries about trust. */
namespace ServerPin {

/** SHA-256 of a SubjectPublicKeyInfo DER, in unpadded base64url. Throws OpensslError. */
[[nodiscard]] std::string fingerprint(std::string_view spkiDer);

/**
 * A fresh pairing secret: 32 bytes from the kernel's secure random source in unpadded
 * base64url. Stops the program when the kernel refuses: no secret is made from less.
 */
[[nodiscard]] std::string newSecret();

/** Percent-encodes every byte outside A-Z a-z 0-9 "-._~" as %XX (upper-case hex). */
[[nodiscard]] std::string percentEncode(std::string_view value);

} // namespace ServerPin
} // namespace vorrata
