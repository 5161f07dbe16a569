/*
 * Gives error kinds their log text and looks up response headers with a linear scan over the
 * received list.
 */
#include "net/HttpRequest.h"

namespace vorrata {

std::string_view httpErrorText(HttpError error) noexcept {
    switch (error) {
    case HttpError::Refused:
        return "refused";
    case HttpError::TimedOut:
        return "timed out";
    case HttpError::TooLarge:
        return "too large";
    case HttpError::Cancelled:
        return "cancelled";
    case HttpError::Network:
        return "network";
    case HttpError::Tls:
        return "TLS";
    }
    return "unknown";
}

std::optional<QByteArray> HttpResponse::header(std::string_view name) const {
    const QByteArray wanted(name.data(), static_cast<qsizetype>(name.size()));
    // The list may hold a name more than once; the scan stops at the first match in received
    // order. A header present with an empty value still returns a value, unlike an absent one.
    for (const auto& [key, value] : headers) {
        if (key.compare(wanted, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace vorrata
