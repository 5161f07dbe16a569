/*
 * Feeds the same arbitrary bytes to each account reader in turn, then to the profile error under
 * five status codes, and last to the token expiry reader. A decoding error is a normal refusal;
 * any other exception, or an abort, ends the process and so counts as a finding.
 */
#include "account/AccountRecords.h"
#include "account/TokenStore.h"
#include "library/LibraryEditJson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Each reader either gives a record or throws the decoding error; nothing else gets out.
template <class Read> void decodes(Read read) {
    try {
        (void)read();
    } catch (const vorrata::LibraryEditJsonError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    decodes([&] { return vorrata::AccountJson::meResponse(body); });
    decodes([&] { return vorrata::AccountJson::tokenResponse(body); });
    decodes([&] { return vorrata::AccountJson::pairStartResponse(body); });
    decodes([&] { return vorrata::AccountJson::pairRedeemResponse(body); });
    decodes([&] { return vorrata::AccountJson::availabilityResponse(body); });
    decodes([&] { return vorrata::AccountJson::suggestionResponse(body); });
    for (const int status : {400, 401, 429, 503, 500}) {
        // Called outside decodes(), so not even a decoding error may be thrown here: a malformed
        // body must still give a message that is not empty.
        const auto error = vorrata::ProfileUpdateError::from(status, body);
        if (error.message().empty()) {
            std::abort();
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vorrata::JwtExpiry::expiresAtEpochSeconds(text);
    return 0;
}
