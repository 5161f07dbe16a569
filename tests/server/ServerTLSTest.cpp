/*
 * Tests how ServerTLS::make obtains the server's identity from a key store. It loads the key for a
 * server id, creates and adds one if there is none, and issues a fresh certificate over that key,
 * so the fingerprint stays the same across starts while the certificate changes.
 * InMemoryServerTLSKeyStore plays the store: staged lookups are answered first, which lets a test
 * act out failures and races. The helpers at the top read certificates back through OpenSSL.
 */
#include "server/ServerTLS.h"

#include "lib/openssl/P256Key.h"
#include "server/PairLink.h"
#include "server/ServerTLSKeyStore.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vorrata {
namespace {

constexpr int64_t kNowMs = 1'765'000'000'400; // rounds to ...000 s

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// d2i_X509 moves the pointer it is given, hence the separate variable. Bytes that do not parse
// give an empty Certificate, which is why tests assert on it before use.
Certificate parse(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return Certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Both the number and the hex text are allocated by OpenSSL and freed here, after the text has
// been copied into the string.
std::string serialOf(const Certificate& cert) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr);
    char* hex = BN_bn2hex(bn);
    std::string text = hex;
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

// timegm reads the parts as UTC, as certificate times are; mktime would shift them by the
// machine's time zone.
int64_t secondsOf(const ASN1_TIME* time) {
    struct tm parts {};
    EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
    return static_cast<int64_t>(timegm(&parts));
}

// Returns the P-256 group order less k as 32 big-endian bytes: k = 0 gives the order itself, k = 1
// the largest valid private scalar. The order belongs to the group, so a duplicate is changed.
// BN_bn2binpad fills up with leading zeros, which keeps the length fixed.
std::string orderMinus(int64_t k) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BIGNUM* n = BN_dup(EC_GROUP_get0_order(group));
    BN_sub_word(n, static_cast<BN_ULONG>(k));
    std::string raw(32, '\0');
    BN_bn2binpad(n, reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_free(n);
    EC_GROUP_free(group);
    return raw;
}

// Runs make() where it is expected to fail and returns the kind of error, with its status if asked
// for. An exception of another type passes through and fails the test.
ServerTLSError::Kind makeFails(InMemoryServerTLSKeyStore& keys, int32_t* status = nullptr) {
    try {
        (void)ServerTLS::make("abc", keys, kNowMs);
    } catch (const ServerTLSError& error) {
        if (status)
            *status = error.status();
        return error.kind();
    }
    ADD_FAILURE() << "make succeeded";
    // Only there because a value must be returned; the failure recorded above already fails the
    // test, even where KeyCorrupt is the expected kind.
    return ServerTLSError::Kind::KeyCorrupt;
}

TEST(ServerTLS, AnEmptyStoreGetsOneKeyThatLaterStartsReuse) {
    InMemoryServerTLSKeyStore keys;
    ServerTLS first = ServerTLS::make("abc", keys, kNowMs);
    EXPECT_EQ(keys.addCount(), 1);
    EXPECT_EQ(first.fingerprint.size(), 43u);
    ASSERT_TRUE(keys.storedKey("abc"));
    EXPECT_EQ(keys.storedKey("abc")->size(), 32u);
    ServerTLS second = ServerTLS::make("abc", keys, kNowMs);
    EXPECT_EQ(keys.addCount(), 1);
    EXPECT_EQ(second.fingerprint, first.fingerprint);
    // Same key, new certificate: the serial differs between the two starts although the time
    // passed in is the same.
    EXPECT_NE(serialOf(parse(second.certificateDer)), serialOf(parse(first.certificateDer)));
}

TEST(ServerTLS, TheFingerprintIsTheDigestOfTheCertificatesPublicKey) {
    InMemoryServerTLSKeyStore keys;
    ServerTLS tls = ServerTLS::make("abc", keys, kNowMs);
    Certificate cert = parse(tls.certificateDer);
    ASSERT_TRUE(cert);
    // The first call, without a buffer, only measures. The second writes and moves `out` past the
    // end, so it gets a copy of the pointer rather than the string's own.
    int length = i2d_PUBKEY(X509_get0_pubkey(cert.get()), nullptr);
    std::string spki(static_cast<size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(spki.data());
    i2d_PUBKEY(X509_get0_pubkey(cert.get()), &out);
    EXPECT_EQ(ServerPin::fingerprint(spki), tls.fingerprint);
    EXPECT_TRUE(P256Key::fromRawScalar(*keys.storedKey("abc"))->isCompact());
}

TEST(ServerTLS, TheCertificateFollowsTheProfile) {
    InMemoryServerTLSKeyStore keys;
    Certificate cert = parse(ServerTLS::make("abc", keys, kNowMs).certificateDer);
    ASSERT_TRUE(cert);
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    EXPECT_EQ(X509_get_version(cert.get()), 2);
    EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_ecdsa_with_SHA256);
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(cert.get())),
              0);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    ASSERT_EQ(X509_NAME_entry_count(subject), 1);
    X509_NAME_ENTRY* cn = X509_NAME_get_entry(subject, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(cn)), NID_commonName);
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(cn);
    EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_UTF8STRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                          static_cast<size_t>(ASN1_STRING_length(value))),
              "Vorrata abc");
    // The 400 ms of kNowMs are dropped first. Validity then starts 86,400 s, one day, earlier,
    // which leaves room for a client whose clock is behind.
    EXPECT_EQ(secondsOf(X509_get0_notBefore(cert.get())), int64_t{1'765'000'000} - 86'400);
    // 630,806,400 s are 7,301 days of 86,400 s, counted from the present and not from notBefore.
    EXPECT_EQ(secondsOf(X509_get0_notAfter(cert.get())), int64_t{1'765'000'000} + 630'806'400);
    // X.509 writes dates through 2049 as UTCTime and later ones as GeneralizedTime, so the end
    // date decides the type.
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(cert.get())), V_ASN1_UTCTIME) << "2045";
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(cert.get())), V_ASN1_UTCTIME);
    ASSERT_EQ(X509_get_ext_count(cert.get()), 1);
    X509_EXTENSION* extension = X509_get_ext(cert.get(), 0);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(extension)), NID_basic_constraints);
    EXPECT_EQ(X509_EXTENSION_get_critical(extension), 1);
    // Decoding returns a new object that has to be freed here, whereas the extension itself still
    // belongs to the certificate.
    auto* constraints = static_cast<BASIC_CONSTRAINTS*>(X509V3_EXT_d2i(extension));
    ASSERT_TRUE(constraints);
    EXPECT_EQ(constraints->ca, 0);
    EXPECT_EQ(constraints->pathlen, nullptr);
    BASIC_CONSTRAINTS_free(constraints);
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.get());
    // OpenSSL keeps the sign of an integer in its type: a negative serial would be
    // V_ASN1_NEG_INTEGER. The limit of 20 bytes is the one X.509 profiles set for serials.
    EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER) << "positive";
    EXPECT_LE(ASN1_STRING_length(serial), 20);
}

TEST(ServerTLS, StoredBytesMustBeAScalarBelowTheGroupOrder) {
    // Valid scalars run from 1 to the order minus 1 and take exactly 32 bytes. Zero and the order
    // lie just outside, the order minus 1 and the final row's 1 just inside; 31 and 33 bytes fail
    // on length alone.
    const std::pair<std::string, bool> rows[] = {
        {std::string(32, '\0'), false},
        {orderMinus(0), false},
        {orderMinus(1), true},
        {std::string(31, '\x01'), false},
        {std::string(33, '\x01'), false},
        {std::string(31, '\0') + "\x01", true},
    };
    for (const auto& [raw, valid] : rows) {
        SCOPED_TRACE(raw.size());
        InMemoryServerTLSKeyStore keys;
        keys.stageLoads({ServerTLSKeyLookup::found(raw)});
        if (valid) {
            EXPECT_NO_THROW((void)ServerTLS::make("abc", keys, kNowMs));
        } else {
            EXPECT_EQ(makeFails(keys), ServerTLSError::Kind::KeyCorrupt);
        }
        // Holds for valid rows too, since a key that was found is not added again.
        EXPECT_EQ(keys.addCount(), 0) << "a corrupt item is left as it is";
    }
}

// Each row sets what the lookups answer, whether add() fails and whether a key is already stored.
// In the duplicate rows the first lookup finds nothing, add() meets the existing key, and the
// second lookup brings no key either. The status reported is then -25299 from the add, even when
// that second lookup failed with -1.
TEST(ServerTLS, StoreFailuresStopTheIdentity) {
    struct Row {
        const char* name;
        std::vector<ServerTLSKeyLookup> loads;
        std::optional<int32_t> addFailure;
        bool existingKey;
        ServerTLSError::Kind kind;
        int32_t status;
    } rows[] = {
        {"lookup fails",
         {ServerTLSKeyLookup::failed(-25308)},
         {},
         false,
         ServerTLSError::Kind::KeyUnreadable,
         -25308},
        {"lookup without data",
         {ServerTLSKeyLookup::failed(KeyStoreStatus::kDecodeFailed)},
         {},
         false,
         ServerTLSError::Kind::KeyUnreadable,
         -26275},
        {"add fails", {}, -61, false, ServerTLSError::Kind::KeyNotSaved, -61},
        {"duplicate, then nothing",
         {ServerTLSKeyLookup::notFound(), ServerTLSKeyLookup::notFound()},
         {},
         true,
         ServerTLSError::Kind::KeyNotSaved,
         -25299},
        {"duplicate, then a failure",
         {ServerTLSKeyLookup::notFound(), ServerTLSKeyLookup::failed(-1)},
         {},
         true,
         ServerTLSError::Kind::KeyNotSaved,
         -25299},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InMemoryServerTLSKeyStore keys(std::nullopt, row.addFailure);
        // Stored before the lookups are staged, and only in rows without an add failure, so this
        // add goes through and the one inside make() is the duplicate.
        if (row.existingKey) {
            (void)keys.add(P256Key::generateCompact().rawScalar(), "abc");
        }
        keys.stageLoads(row.loads);
        int32_t status = 0;
        EXPECT_EQ(makeFails(keys, &status), row.kind);
        EXPECT_EQ(status, row.status);
    }
}

TEST(ServerTLS, ALostRaceToStoreUsesTheWinnersKey) {
    InMemoryServerTLSKeyStore keys;
    std::string winner = P256Key::generateCompact().rawScalar();
    (void)keys.add(winner, "abc");
    // Only the first lookup is staged. make() finds nothing, its add is refused as a duplicate,
    // and its second lookup reaches the real store and gets the winner's key.
    keys.stageLoads({ServerTLSKeyLookup::notFound()});
    ServerTLS tls = ServerTLS::make("abc", keys, kNowMs);
    // One add by the test and one refused add inside make(): refused ones are counted as well.
    EXPECT_EQ(keys.addCount(), 2);
    EXPECT_EQ(tls.fingerprint, ServerPin::fingerprint(P256Key::fromRawScalar(winner)->spkiDer()));
    EXPECT_EQ(keys.storedKey("abc"), winner);
}

TEST(InMemoryServerTLSKeyStore, StagedLoadsComeFirstAndFailedAddsCount) {
    // The first argument is the status lookups fail with once the staged answers are used up, the
    // second the status that add() fails with.
    InMemoryServerTLSKeyStore keys(-5, -7);
    keys.stageLoads({ServerTLSKeyLookup::found("x"), ServerTLSKeyLookup::notFound()});
    EXPECT_EQ(keys.load("any"), ServerTLSKeyLookup::found("x"));
    EXPECT_EQ(keys.load("any"), ServerTLSKeyLookup::notFound());
    EXPECT_EQ(keys.load("any"), ServerTLSKeyLookup::failed(-5));
    EXPECT_EQ(keys.add("k", "any"), ServerTLSKeyAdd::failed(-7));
    EXPECT_EQ(keys.addCount(), 1);
    EXPECT_FALSE(keys.storedKey("any"));
}

TEST(P256Key, NewKeysAreAlwaysCompact) {
    // Key generation is random, so a single compact key could be luck; sixteen in a row make that
    // unlikely.
    for (int i = 0; i < 16; ++i) {
        P256Key key = P256Key::generateCompact();
        EXPECT_TRUE(key.isCompact());
        // Rebuilding from the raw scalar must give the same public key, since the scalar is what
        // the store keeps and the fingerprint is taken from the public key.
        EXPECT_EQ(P256Key::fromRawScalar(key.rawScalar())->spkiDer(), key.spkiDer());
    }
}

} // namespace
} // namespace vorrata
