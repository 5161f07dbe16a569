#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * Key-store status codes. The keyring's own failures are mapped onto these numbers (see
 * KeychainServerTLSKeyStore), so every store reports the same codes.
 */
namespace KeyStoreStatus {
inline constexpr int32_t kItemNotFound = -25300;
inline constexpr int32_t kDuplicateItem = -25299;
inline constexpr int32_t kDecodeFailed = -26275;
/** No keyring to ask at all: none runs for this session, nor can one be started. */
inline constexpr int32_t kNoKeyring = -25291;
/**
 * The keyring is locked: what it holds cannot be read, nor can anything be stored, until it
 * is unlocked. Never "not found", so no new key is made in its place.
 */
inline constexpr int32_t kLocked = -25308;
} // namespace KeyStoreStatus

/** The answer to a key lookup: the stored bytes, a failure status, or nothing stored. */
struct ServerTLSKeyLookup {
    enum class Kind { Found, Failed, NotFound };
    Kind kind = Kind::NotFound;
    std::string data;
    int32_t status = 0;

    [[nodiscard]] static ServerTLSKeyLookup found(std::string data) {
        return {Kind::Found, std::move(data), 0};
    }
    [[nodiscard]] static ServerTLSKeyLookup failed(int32_t status) {
        return {Kind::Failed, {}, status};
    }
    [[nodiscard]] static ServerTLSKeyLookup notFound() { return {Kind::NotFound, {}, 0}; }
    bool operator==(const ServerTLSKeyLookup&) const = default;
};

/** The answer to storing a new key. */
struct ServerTLSKeyAdd {
    enum class Kind { Failed, Added, Duplicate };
    Kind kind = Kind::Added;
    int32_t status = 0;

    [[nodiscard]] static ServerTLSKeyAdd failed(int32_t status) { return {Kind::Failed, status}; }
    [[nodiscard]] static ServerTLSKeyAdd added() { return {Kind::Added, 0}; }
    [[nodiscard]] static ServerTLSKeyAdd duplicate() { return {Kind::Duplicate, 0}; }
    bool operator==(const ServerTLSKeyAdd&) const = default;
};

/**
 * Where the server's private key lives, one item per server id holding the 32-byte scalar.
 * Both calls block, never throw (every failure comes back as a status) and may be called from
 * any thread.
 */
class ServerTLSKeyStoring {
public:
    virtual ~ServerTLSKeyStoring() = default;
    virtual ServerTLSKeyLookup load(const std::string& serverId) = 0;
    /** Stores `key` for a server id that has none; an existing item answers Duplicate. */
    virtual ServerTLSKeyAdd add(const std::string& key, const std::string& serverId) = 0;
};

/**
 * A store in memory whose answers can be scripted, for the tool's --key-store memory and for
 * tests. Any thread; one mutex guards everything.
 */
class InMemoryServerTLSKeyStore : public ServerTLSKeyStoring {
public:
    explicit InMemoryServerTLSKeyStore(std::optional<int32_t> readFailure = std::nullopt,
                                       std::optional<int32_t> addFailure = std::nullopt);

    void setReadFailure(std::optional<int32_t> status);
    /** Lookups answered, first to last, by the next loads whatever the id. */
    void stageLoads(const std::vector<ServerTLSKeyLookup>& lookups);
    /** How many adds were asked for, failed ones included. */
    [[nodiscard]] int addCount() const;
    [[nodiscard]] std::optional<std::string> storedKey(const std::string& serverId) const;

    ServerTLSKeyLookup load(const std::string& serverId) override;
    ServerTLSKeyAdd add(const std::string& key, const std::string& serverId) override;

private:
    mutable std::mutex mMutex; // guards every member below
    std::map<std::string, std::string> mKeys;
    std::vector<ServerTLSKeyLookup> mStagedLoads;
    std::optional<int32_t> mReadFailure;
    std::optional<int32_t> mAddFailure;
    int mAddCount = 0;
};

} // namespace vorrata
