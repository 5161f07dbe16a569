/*
 * Makes, rebuilds and exports P-256 private keys with OpenSSL, and issues a certificate signed by
 * such a key. A key starts from a stored scalar or from fresh generation, and wherever only a
 * scalar is at hand the public point is computed from it. The exports read the OpenSSL key that
 * the object owns and leave it unchanged. A failed OpenSSL call ends in an OpensslError, while a
 * scalar of the wrong length or range is an ordinary empty result. OpenSSL objects sit in owning
 * pointers, so a throw halfway frees them.
 */
#include "lib/openssl/P256Key.h"

#include "lib/openssl/Digest.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <vector>

namespace vorrata {
namespace {

// Takes its reason from this thread's error queue and empties it, so call it right after the call
// that failed, before other OpenSSL work.
[[noreturn]] void fail(const char* what) {
    throw OpensslError(opensslErrorText(what));
}

// The free function is part of the type, so the pointers below carry no extra data. unique_ptr
// skips the deleter for null, which is why results can be wrapped first and tested afterwards.
template <class T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const noexcept { F(p); }
};
using Bn = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using TimePtr = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME, ASN1_TIME_free>>;
using IntPtr = std::unique_ptr<ASN1_INTEGER, Deleter<ASN1_INTEGER, ASN1_INTEGER_free>>;

Group p256() {
    Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group) {
        fail("EC_GROUP_new_by_curve_name");
    }
    return group;
}

// d has to start as null: OpenSSL then allocates the number, and the returned Bn owns that copy.
Bn privateScalar(EVP_PKEY* key) {
    BIGNUM* d = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) {
        fail("EVP_PKEY_get_bn_param");
    }
    return Bn(d);
}

// Builds the key from d alone: the public point is d x G, uncompressed, as the SPKI carries it.
EVP_PKEY* keyFromScalar(const BIGNUM* d) {
    // Expects 1 <= d < n and does not test it. fromRawScalar checks the range beforehand, and
    // generateCompact passes n - d of a valid d, which stays in range.
    Group group = p256();
    BnCtx ctx(BN_CTX_new());
    Point point(EC_POINT_new(group.get()));
    if (!ctx || !point ||
        EC_POINT_mul(group.get(), point.get(), d, nullptr, nullptr, ctx.get()) != 1) {
        fail("EC_POINT_mul");
    }
    // One format byte, then 32 bytes each of x and y: 1 + 32 + 32 = 65.
    unsigned char pub[65];
    size_t pubLength = EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                                          pub, sizeof pub, ctx.get());
    if (pubLength != sizeof pub) {
        fail("EC_POINT_point2oct");
    }
    // The builder refers to the pushed octets until OSSL_PARAM_BLD_to_param copies them, so pub
    // must live until then.
    ParamBld build(OSSL_PARAM_BLD_new());
    if (!build ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) !=
            1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, d) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, pub, pubLength) !=
            1) {
        fail("OSSL_PARAM_BLD");
    }
    Params params(OSSL_PARAM_BLD_to_param(build.get()));
    PkeyCtx ctxKey(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctxKey || EVP_PKEY_fromdata_init(ctxKey.get()) != 1 ||
        EVP_PKEY_fromdata(ctxKey.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        fail("EVP_PKEY_fromdata");
    }
    // Ownership passes to the caller as a bare pointer; both callers hand it straight to a
    // P256Key.
    return key;
}

} // namespace

// Defined here because the header only forward-declares evp_pkey_st and so needs no OpenSSL
// include.
void P256Key::Free::operator()(evp_pkey_st* key) const noexcept {
    EVP_PKEY_free(key);
}

// A moved-from key holds null; assign to it before using it again.
P256Key::P256Key(P256Key&&) noexcept = default;
P256Key& P256Key::operator=(P256Key&&) noexcept = default;
P256Key::~P256Key() = default;

std::optional<P256Key> P256Key::fromRawScalar(std::string_view raw) {
    if (raw.size() != 32) {
        return std::nullopt;
    }
    Bn d(BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr));
    if (!d) {
        fail("BN_bin2bn");
    }
    Group group = p256();
    const BIGNUM* order = EC_GROUP_get0_order(group.get());
    // Zero would give the point at infinity, and n or more would repeat a smaller scalar.
    // BN_bin2bn reads the bytes as unsigned, so a negative number cannot occur.
    if (BN_is_zero(d.get()) || BN_cmp(d.get(), order) >= 0) {
        return std::nullopt;
    }
    return P256Key(keyFromScalar(d.get()));
}

P256Key P256Key::generateCompact() {
    EVP_PKEY* generated = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!generated) {
        fail("EVP_PKEY_Q_keygen");
    }
    P256Key key(generated);
    // Of d and n - d exactly one passes this test, so one flip is enough and the result needs no
    // second check.
    if (key.isCompact()) {
        return key;
    }
    // n - d has the point (x, p - y): the same x, the other y.
    Bn d = privateScalar(key.get());
    Group group = p256();
    Bn flipped(BN_new());
    if (!flipped || BN_sub(flipped.get(), EC_GROUP_get0_order(group.get()), d.get()) != 1) {
        fail("BN_sub");
    }
    return P256Key(keyFromScalar(flipped.get()));
}

// Works the point out again from the scalar instead of reading the stored public half. With small
// numbers, p = 23 and y = 17 give p - y = 6, so the point is not compact; y = 6 gives 17, so it
// is.
bool P256Key::isCompact() const {
    Group group = p256();
    BnCtx ctx(BN_CTX_new());
    Bn d = privateScalar(get());
    Point point(EC_POINT_new(group.get()));
    Bn x(BN_new()), y(BN_new()), p(BN_new()), other(BN_new());
    // The order matters: the coordinates need the multiplied point, and the subtraction needs both
    // y and p.
    if (!ctx || !point || !x || !y || !p || !other ||
        EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, ctx.get()) != 1 ||
        EC_POINT_get_affine_coordinates(group.get(), point.get(), x.get(), y.get(), ctx.get()) !=
            1 ||
        EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, ctx.get()) != 1 ||
        BN_sub(other.get(), p.get(), y.get()) != 1) {
        fail("EC point");
    }
    return BN_cmp(y.get(), other.get()) <= 0;
}

std::string P256Key::rawScalar() const {
    Bn d = privateScalar(get());
    std::string raw(32, '\0');
    // Pads with zero bytes in front: a scalar of 5 becomes 31 zero bytes and 05. Without the
    // padding a small scalar would come out shorter, and fromRawScalar would refuse it.
    if (BN_bn2binpad(d.get(), reinterpret_cast<unsigned char*>(raw.data()), 32) != 32) {
        fail("BN_bn2binpad");
    }
    return raw;
}

std::string P256Key::spkiDer() const {
    // With a null output i2d_PUBKEY only reports the length; the second call writes.
    int length = i2d_PUBKEY(get(), nullptr);
    if (length <= 0) {
        fail("i2d_PUBKEY");
    }
    std::string der(static_cast<size_t>(length), '\0');
    // i2d moves the pointer it is given past the written bytes, so it gets a copy and not the
    // string's own pointer.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_PUBKEY(get(), &out) != length) {
        fail("i2d_PUBKEY");
    }
    return der;
}

std::string P256Key::pkcs8Der() const {
    using P8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO,
                               Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
    // This structure is the unencrypted form, so the returned DER contains the private scalar in
    // the clear.
    P8 info(EVP_PKEY2PKCS8(get()));
    if (!info) {
        fail("EVP_PKEY2PKCS8");
    }
    int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
    if (length <= 0) {
        fail("i2d_PKCS8_PRIV_KEY_INFO");
    }
    std::string der(static_cast<size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out) != length) {
        fail("i2d_PKCS8_PRIV_KEY_INFO");
    }
    return der;
}

// The signature covers the encoded fields, so everything must be set before X509_sign and the DER
// taken after it.
std::string makeSelfSignedCertificate(const P256Key& key, const SelfSignedProfile& profile) {
    X509Ptr cert(X509_new());
    // The version field counts from zero: 2 means v3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1) {
        fail("X509_new");
    }

    // 20 random bytes, drawn 8 at a time; leading zero bytes go so the INTEGER stays minimal.
    unsigned char drawn[24];
    // Runs at 0, 8 and 16 and so fills all 24 bytes; only the first 20 are used.
    for (size_t at = 0; at < 20; at += 8) {
        if (RAND_bytes(drawn + at, 8) != 1) {
            fail("RAND_bytes");
        }
    }
    size_t skip = 0;
    while (skip < 20 && drawn[skip] == 0) {
        ++skip;
    }
    // If the draw starts 00 00 7f, skip is 2 and the remaining 18 bytes form the number.
    Bn serialNumber(BN_bin2bn(drawn + skip, static_cast<int>(20 - skip), nullptr));
    IntPtr serial(serialNumber ? BN_to_ASN1_INTEGER(serialNumber.get(), nullptr) : nullptr);
    if (!serial || X509_set_serialNumber(cert.get(), serial.get()) != 1) {
        fail("serial number");
    }

    NamePtr name(X509_NAME_new());
    // One name object serves as issuer and subject, since both setters copy it. The size is passed
    // along, so the text needs no terminator.
    if (!name ||
        X509_NAME_add_entry_by_NID(
            name.get(), NID_commonName, V_ASN1_UTF8STRING,
            reinterpret_cast<const unsigned char*>(profile.commonName.data()),
            static_cast<int>(profile.commonName.size()), -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name.get()) != 1 ||
        X509_set_subject_name(cert.get(), name.get()) != 1) {
        fail("X509 name");
    }

    // Whole seconds, rounded to the nearest; ASN1_TIME_set picks UTCTime for 1950-2049.
    int64_t nowSeconds =
        profile.nowMs >= 0 ? (profile.nowMs + 500) / 1000 : -((-profile.nowMs + 499) / 1000);
    // Halves round upwards: 1500 ms gives 2, 1499 gives 1 and -1500 gives -1. With the profile's
    // defaults the certificate runs from one day before now to 7301 days after it.
    TimePtr notBefore(
        ASN1_TIME_set(nullptr, static_cast<time_t>(nowSeconds - profile.secondsBefore)));
    TimePtr notAfter(
        ASN1_TIME_set(nullptr, static_cast<time_t>(nowSeconds + profile.secondsAfter)));
    if (!notBefore || !notAfter || X509_set1_notBefore(cert.get(), notBefore.get()) != 1 ||
        X509_set1_notAfter(cert.get(), notAfter.get()) != 1) {
        fail("X509 validity");
    }

    if (X509_set_pubkey(cert.get(), key.get()) != 1) {
        fail("X509_set_pubkey");
    }
    ExtPtr constraints(
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:FALSE"));
    if (!constraints || X509_add_ext(cert.get(), constraints.get(), -1) != 1) {
        fail("basicConstraints");
    }
    // Returns the signature's length on success, so the test is for a positive value and not for
    // 1.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        fail("X509_sign");
    }

    int length = i2d_X509(cert.get(), nullptr);
    if (length <= 0) {
        fail("i2d_X509");
    }
    std::string der(static_cast<size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_X509(cert.get(), &out) != length) {
        fail("i2d_X509");
    }
    return der;
}

} // namespace vorrata
