/*
 * Turns a pairing offer into one line of link text and reads such a line back, stopping at the
 * first fault found. Reading narrows in stages: the text is trimmed and checked byte by byte, its
 * frame is peeled down to the query, the query becomes a map of decoded fields, and the fields are
 * then checked in a fixed order. Splitting comes before decoding, so an escaped '&' or '=' inside
 * a value is not taken for a separator. The fingerprint and the secret made here have the same
 * 43-character form that reading later demands.
 */
#include "server/PairLink.h"

#include "base/Base64.h"
#include "base/HexDigit.h"
#include "base/SecureRandom.h"
#include "lib/openssl/Digest.h"
#include "server/RouteTable.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <map>

namespace vorrata {
namespace {

// The ranges are spelled out, so the answer does not change with the locale as isalnum's can.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        // `min` is the smallest code point that needs this many bytes. C0 80 decodes to 0, below
        // 0x80, and so is refused as overlong.
        uint32_t min = 0, cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Each mask also covers the zero bit after the length bits, so a stray continuation byte
        // (0x80 to 0xBF) matches none of the three and is refused.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else
            return false;
        // The last continuation byte sits at i + extra. A sequence cut short, such as E2 82 at the
        // end, must stop here before the loop reads past the text.
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (n & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Decodes %XX escapes (checked well-formed before); absent when the result is not UTF-8.
std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A. A '+' takes the other branch and stays a
        // plus, not a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(
                static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    // Checked on the whole result, because one character may span several escapes: "%C3%A9" is
    // valid only once both bytes are joined.
    if (!isUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

bool isLinkByte(unsigned char c) {
    // '%' passes here by itself; isLinkText makes sure that two hex digits follow it. Spaces,
    // control bytes and bytes from 0x80 up are not in the set and must arrive escaped.
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isBase64Url43(std::string_view s) {
    // 32 bytes are 256 bits, and at six bits a character that takes 43 characters without padding.
    if (s.size() != 43)
        return false;
    for (unsigned char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

// Changes ASCII letters only; other bytes pass through as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isTrimmable(unsigned char c) {
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTrimmable(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmable(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Every byte one a link may hold and every escape two hex digits.
bool isLinkText(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!isLinkByte(c)) {
            return false;
        }
        // The length test comes first, so a text ending in "%4" is refused without reading beyond
        // it. percentDecode relies on this check and does not test the digits again.
        if (c == '%' && (i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0 ||
                         hexDigitValue(text[i + 2]) < 0)) {
            return false;
        }
    }
    return true;
}

// The first character must be a letter. An empty scheme would pass, so pairQuery refuses a colon
// at position 0 beforehand.
bool isScheme(std::string_view scheme) {
    for (size_t i = 0; i < scheme.size(); ++i) {
        auto c = static_cast<unsigned char>(scheme[i]);
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!(alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) {
            return false;
        }
    }
    return true;
}

// The query of a pair link, still escaped: the text, trimmed, is
// scheme "://" host [path] ["?" query] ["#" fragment] with scheme vorrata and host pair, in
// either case. Absent for any other text.
std::optional<std::string_view> pairQuery(std::string_view text) {
    text = trimmed(text);
    if (!isLinkText(text)) {
        return std::nullopt;
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    std::string_view scheme = text.substr(0, colon);
    if (!isScheme(scheme)) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return std::nullopt;
    }
    rest.remove_prefix(2);
    // The fragment is cut off before the '?' is looked for, because a '?' after the '#' belongs to
    // the fragment and starts no query. A second '#' makes the text no link.
    size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos) {
        if (rest.find('#', fragment + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(0, fragment);
    }
    size_t question = rest.find('?');
    // Without a '?' the whole rest is authority and path and the query is empty, so such a text
    // still counts as a pair link and fails later on its fields.
    std::string_view authorityAndPath = rest.substr(0, question);
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    std::string_view authority = authorityAndPath.substr(0, authorityAndPath.find('/'));
    // User info and port are dropped before comparing: "user@pair:80" gives the host "pair". A
    // host starting with '[' is left whole, since an IPv6 literal has colons of its own.
    size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (!host.empty() && host.front() != '[') {
        host = host.substr(0, host.find(':'));
    }
    if (lower(scheme) != "vorrata" || lower(host) != "pair") {
        return std::nullopt;
    }
    return query;
}

using LinkFields = std::map<std::string, std::string>;

// The query's keys with their values decoded, the first of a repeated key kept. A key that
// does not decode to UTF-8 is passed over; a value that does not fails its key.
std::variant<LinkFields, PairLinkError> decodeFields(std::string_view query) {
    LinkFields fields;
    for (auto [rawKey, rawValue] : RouteTable::queryPairs(query)) {
        std::optional<std::string> key = percentDecode(rawKey);
        if (!key)
            continue;
        std::optional<std::string> value = percentDecode(rawValue);
        // This fails the link even when the key is one that decode never looks up.
        if (!value) {
            return PairLinkError::malformed(*key);
        }
        // emplace leaves an existing entry alone, so "v=2&v=3" keeps 2.
        fields.emplace(std::move(*key), std::move(*value));
    }
    return fields;
}

// The version written as decimal digits with an optional sign; absent when it is not one.
std::optional<int64_t> readVersion(const std::string* v) {
    if (!v || v->empty())
        return std::nullopt;
    std::string_view digits = *v;
    bool negative = false;
    // from_chars accepts a leading minus but no plus, so the sign is taken off here and only a
    // minus is put back below. A second sign, as in "--2", fails the digit loop.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    int64_t version = 0;
    std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    auto [end, ec] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), version);
    // Digits too many for 64 bits end here as absent, which decode reports as a malformed "v".
    if (ec != std::errc() || end != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return version;
}

// The hosts of a comma-separated list, none empty and no more than `most`.
std::optional<std::vector<std::string>> readHosts(const std::string& list, size_t most) {
    std::vector<std::string> hosts;
    size_t from = 0;
    while (true) {
        size_t comma = list.find(',', from);
        std::string piece =
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // Catches an empty list, a doubled comma and a trailing one: after "a," the next piece
        // starts at the end of the text and is empty.
        if (piece.empty())
            return std::nullopt;
        hosts.push_back(std::move(piece));
        // Tested after each addition, so a list is given up at the first host too many, without
        // reading the rest.
        if (hosts.size() > most)
            return std::nullopt;
        if (comma == std::string::npos)
            return hosts;
        from = comma + 1;
    }
}

// A port of 1 to 65535 written in at most five decimal digits.
std::optional<int> readPort(const std::string* port) {
    // Five digits reach 99999 at most, so the sum below cannot overflow. Leading zeros count
    // toward the five: "00080" is port 80, "000080" is refused.
    if (!port || port->empty() || port->size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : *port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

std::string ServerPin::percentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up. The byte C3 becomes
    // "%C3".
    for (unsigned char c : value) {
        if (isUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string ServerPin::fingerprint(std::string_view spkiDer) {
    Sha256Digest digest = sha256(spkiDer);
    return base64UrlEncode(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string ServerPin::newSecret() {
    std::array<char, 32> bytes{};
    // Any exception ends the program here, so a caller never sees one and never gets a secret made
    // from the zeroed array.
    try {
        secureRandomBytes(bytes.data(), bytes.size());
    } catch (...) {
        std::fputs("[ServerPin] the kernel refused random bytes for a pairing secret\n", stderr);
        std::abort();
    }
    return base64UrlEncode(std::string_view(bytes.data(), bytes.size()));
}

std::string PairLink::encode() const {
    std::string hostList;
    // The hosts are joined first and escaped as one value, so the commas travel as "%2C" and are
    // back before readHosts splits. A host must not contain a comma itself, or it reads back as
    // two.
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (i > 0)
            hostList += ',';
        hostList += hosts[i];
    }
    std::string text = "vorrata://pair?v=" + std::to_string(kVersion);
    auto add = [&](std::string_view key, std::string_view value) {
        text += '&';
        text += key;
        text += '=';
        text += ServerPin::percentEncode(value);
    };
    add("sid", serverId);
    add("name", serverName);
    add("hosts", hostList);
    add("port", std::to_string(port));
    add("fp", fingerprint);
    add("s", secret);
    if (accountCode) {
        add("acct", *accountCode);
    }
    return text;
}

std::variant<PairLink, PairLinkError> PairLink::decode(std::string_view text) {
    const std::optional<std::string_view> query = pairQuery(text);
    if (!query) {
        return PairLinkError::notAPairLink();
    }
    auto decoded = decodeFields(*query);
    if (const auto* error = std::get_if<PairLinkError>(&decoded)) {
        return *error;
    }
    const LinkFields& fields = std::get<LinkFields>(decoded);
    auto field = [&](const char* key) -> const std::string* {
        auto found = fields.find(key);
        return found == fields.end() ? nullptr : &found->second;
    };

    // The version is judged before the other fields, so a link of another version is reported as
    // unsupported even when its remaining fields would not pass.
    const std::optional<int64_t> version = readVersion(field("v"));
    if (!version)
        return PairLinkError::malformed("v");
    if (*version != kVersion)
        return PairLinkError::unsupportedVersion(*version);

    PairLink link;
    const std::string* sid = field("sid");
    if (!sid || sid->empty())
        return PairLinkError::malformed("sid");
    link.serverId = *sid;
    const std::string* name = field("name");
    if (!name || name->empty())
        return PairLinkError::malformed("name");
    link.serverName = *name;
    const std::string* hostList = field("hosts");
    std::optional<std::vector<std::string>> hosts;
    // readHosts runs only when the key is present, and its result is stored within the condition.
    // More than kMaxHosts addresses fail the link; the list is not shortened.
    if (!hostList || !(hosts = readHosts(*hostList, kMaxHosts)))
        return PairLinkError::malformed("hosts");
    link.hosts = std::move(*hosts);
    const std::optional<int> port = readPort(field("port"));
    if (!port)
        return PairLinkError::malformed("port");
    link.port = *port;
    const std::string* fp = field("fp");
    if (!fp || !isBase64Url43(*fp))
        return PairLinkError::malformed("fp");
    link.fingerprint = *fp;
    const std::string* s = field("s");
    if (!s || !isBase64Url43(*s))
        return PairLinkError::malformed("s");
    link.secret = *s;
    // The one optional key: leaving it out is fine, but an empty value is refused.
    if (const std::string* acct = field("acct")) {
        if (acct->empty())
            return PairLinkError::malformed("acct");
        link.accountCode = *acct;
    }
    return link;
}

} // namespace vorrata
