/*
 * Turns shared text and links into a song, first offline and then over the network. parse picks
 * the first link on the service's hosts, reads a title and artist from the text and an id from the
 * link's path. resolve takes that result through three sources in falling order of detail: a
 * catalogue look-up by id, the linked page's meta tags, and the names read from the text. A source
 * that fails hands over to the next, so failures travel as empty optionals. The functions share no
 * state but compiled constant patterns.
 */
#include "sharing/ShazamShare.h"

#include "base/BoundedJson.h"
#include "base/UnicodeText.h"
#include "sharing/WishlistLinks.h"

#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vorrata::ShazamShare {

namespace {

// The Unicode option widens \s and \b beyond ASCII, so a no-break space also ends a link or
// separates words.
constexpr auto kCaseless =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& linkPattern() {
    // A match runs on to white space, an angle bracket or a double quote, so it can take in the
    // punctuation of the sentence around it. linksInText cuts that off with trimTrailing;
    // titleAndArtist drops the whole match.
    static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>"]+)"), kCaseless);
    return pattern;
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string trimmed(std::string_view text) {
    return std::string(trimSpacesAndTabs(text));
}

QString trimmed(const QString& text) {
    return QString::fromStdString(trimmed(text.toStdString()));
}

// Full stop, comma, closing parenthesis, exclamation and question marks, semicolon,
// apostrophe, straight and right double quotes.
QString trimTrailing(QString link) {
    static const QString trailing = QStringLiteral(".,)!?;'\"\u201D");
    // Works from the end one character at a time, so a link followed by ")." loses the full stop
    // and then the parenthesis. A slash is not in the set, which stops the loop at the latest
    // after the scheme.
    while (!link.isEmpty() && trailing.contains(link.back())) {
        link.chop(1);
    }
    return link;
}

bool containsCaseless(const QString& text, QStringView word) {
    return text.contains(word, Qt::CaseInsensitive);
}

// Gives the lower-cased host of an http or https link, or none when the link does not parse
// strictly. The path is lower-cased too, so nothing but the host may be taken from this URL;
// appleId parses the link again for its path.
std::optional<std::string> hostOf(std::string_view link) {
    const QString lowered = qs(toLowerCase(trimSpacesAndTabs(link)));
    const QUrl url(lowered, QUrl::StrictMode);
    // A link with a user name or password is refused even when its host would match.
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http") ||
        !url.userName().isEmpty() || !url.password().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url.host().toStdString();
}

bool belongs(const std::string& host, const Settings& settings) {
    const auto under = [&](const std::string& base) {
        // A bare suffix test would accept a longer name that merely ends in the base, so a dot
        // must stand right before it. For a base of 10 characters and a host of 14, that dot is
        // looked for at index 14 - 10 - 1 = 3. The size test demands at least one character ahead
        // of the dot. The comparison is exact and hostOf lower-cases, so the hosts in Settings
        // must be lower-case.
        return host == base || (host.size() > base.size() + 1 && host.ends_with(base) &&
                                host[host.size() - base.size() - 1] == '.');
    };
    return under(settings.webHost) || under(settings.shortHost);
}

// Strips straight and curly quotes from both ends in any mix, paired or not. The second trim is
// needed for blanks that stood inside the quotes.
QString cleanName(const QString& name) {
    static const QString quotes = QStringLiteral("\"\u201C\u201D'\u2018\u2019");
    QString text = trimmed(name);
    while (!text.isEmpty() && quotes.contains(text.front())) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && quotes.contains(text.back())) {
        text.chop(1);
    }
    return trimmed(text);
}

// The code must be a Unicode scalar value; decodeNumeric sorts out surrogates and values above
// 0x10FFFF before it calls this.
void appendUtf8(std::string& out, uint32_t code) {
    const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    out += text.toStdString();
}

// One kind of numeric reference: every "&#x...;" (hex) or "&#...;" (decimal), the first match
// replaced again and again, so a reference spelled out by another is read too.
std::string decodeNumeric(std::string text, bool hex) {
    const auto isDigit = [hex](char c) {
        return (c >= '0' && c <= '9') ||
               (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };
    size_t at = 0;
    // Text that is not a complete reference stays as it stands and the search moves on by one
    // byte. A replacement is shorter than the reference it stands for, so the loop ends even
    // though it may step back.
    while ((at = text.find("&#", at)) != std::string::npos) {
        size_t end = at + 2;
        if (hex) {
            // The marker must be a lower-case x; with a capital X the text is left alone by both
            // the hex and the decimal pass.
            if (end >= text.size() || text[end] != 'x') {
                ++at;
                continue;
            }
            ++end;
        }
        const size_t digits = end;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
        }
        // At least one digit and the closing semicolon are required, so "&#;" and "&#65 " stay
        // unchanged.
        if (end == digits || end >= text.size() || text[end] != ';') {
            ++at;
            continue;
        }
        uint64_t code = 0;
        bool fits = true;
        for (size_t i = digits; i < end && fits; ++i) {
            const char c = text[i];
            const uint64_t digit = c <= '9' ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
            code = code * (hex ? 16 : 10) + digit;
            // Stopping at the first value above 32 bits keeps the 64-bit sum from wrapping,
            // however many digits follow: the next step multiplies a number below 2^32 by 16 at
            // most.
            fits = code <= UINT32_MAX;
        }
        std::string replacement;
        // Surrogates and values above 0x10FFFF are no characters and cannot be written as UTF-8.
        if (!fits || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            replacement = "?";
        } else {
            appendUtf8(replacement, uint32_t(code));
        }
        text.replace(at, end + 1 - at, replacement);
        // A new reference may now begin a little before this one.
        size_t back = at;
        // In the decimal pass "&#&#54;5;" first becomes "&#65;" with `at` at 2. Walking back over
        // "#" finds the "&" at 0, so the search resumes there and reads the new reference as "A".
        // Without a step back, `at` stays on the replacement, which may itself be an "&" that
        // opens a reference.
        while (back > 0 &&
               (isDigit(text[back - 1]) || text[back - 1] == 'x' || text[back - 1] == '#')) {
            --back;
        }
        if (back > 0 && text[back - 1] == '&') {
            at = back - 1;
        }
    }
    return text;
}

// The search goes on behind the inserted text, so what a replacement produces is not replaced
// again by the same call. `from` must not be empty.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A missing key, a null and a value of another type all come back as none, so callers need no type
// checks of their own.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The parameters are references used across the await, so the caller must keep them alive until
// the task ends. resolve does so by holding them in its own coroutine frame. A failed fetch and an
// unusable reply both give none.
QCoro::Task<std::optional<Song>> lookup(const std::string& id, const Fetch& fetch,
                                        const Settings& settings) {
    auto fetching = fetch(lookupURL(id, settings));
    const auto body = co_await std::move(fetching);
    if (!body) {
        co_return std::nullopt;
    }
    co_return songFromLookup(*body);
}

} // namespace

// The order of the links matters to parse, which takes the first one that belongs to the service.
std::vector<std::string> linksInText(std::string_view text) {
    std::vector<std::string> links;
    auto matches = linkPattern().globalMatch(qs(text));
    while (matches.hasNext()) {
        links.push_back(trimTrailing(matches.next().captured(0)).toStdString());
    }
    return links;
}

bool isShareLink(std::string_view link, const Settings& settings) {
    const auto host = hostOf(link);
    return host && belongs(*host, settings);
}

std::optional<NamePair> titleAndArtist(std::string_view shareText) {
    static const QRegularExpression discovered(QStringLiteral(R"(discover(ed)?\s+)"), kCaseless);
    static const QRegularExpression onService(QStringLiteral(R"(\s+on\s+@?shazam\b.*$)"),
                                              kCaseless);
    static const QRegularExpression lead(QStringLiteral(R"(^(check out|listen to)\s+)"), kCaseless);
    QString text = qs(shareText);
    // Links with their trailing punctuation become line breaks.
    {
        QString replaced;
        qsizetype last = 0;
        auto matches = linkPattern().globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            replaced += text.mid(last, match.capturedStart(0) - last);
            // The line break keeps words before and after a link from being read as one line, and
            // ends the "discover" candidate below.
            replaced += u'\n';
            last = match.capturedEnd(0);
        }
        replaced += text.mid(last);
        text = replaced;
    }
    QStringList lines;
    // The words after "discover" go first, since the full line would carry the sentence's opening
    // into the title. Without a line break indexOf gives -1, and left(-1) returns the whole rest.
    if (const auto match = discovered.match(text); match.hasMatch()) {
        const QString rest = text.mid(match.capturedEnd(0));
        lines.append(rest.left(rest.indexOf(u'\n')));
    }
    lines.append(text.split(u'\n'));
    static const QString tail = QStringLiteral(".! :-");
    for (QString line : lines) {
        // Trimming comes first because the lead pattern is anchored to the start of the line. The
        // service's mention goes before the tail characters, so punctuation that stood ahead of it
        // is chopped as well.
        line = trimmed(line);
        line.remove(onService);
        line.remove(lead);
        while (!line.isEmpty() && tail.contains(line.back())) {
            line.chop(1);
        }
        // The last " by " splits the line, so a title may contain the word: "Day by Day by Trio"
        // splits at 10 into "Day by Day" and "Trio".
        const qsizetype by = line.lastIndexOf(QStringLiteral(" by "), -1, Qt::CaseInsensitive);
        if (by <= 0) {
            continue;
        }
        const QString title = cleanName(line.left(by));
        const QString artist = cleanName(line.mid(by + 4));
        // A title that names the service is taken for part of a sentence about it, and the search
        // moves to the next line.
        if (!title.isEmpty() && !artist.isEmpty() && !containsCaseless(title, u"shazam")) {
            return NamePair{title.toStdString(), artist.toStdString()};
        }
    }
    return std::nullopt;
}

std::optional<std::string> appleId(std::string_view link, const Settings& settings) {
    if (!isShareLink(link, settings)) {
        return std::nullopt;
    }
    const QUrl url(qs(link), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    // The encoded form keeps an escaped slash inside its segment. A path "/song/123/name" splits
    // into "", "song", "123" and "name", and the segment after "song" is the id.
    const QStringList parts = url.path(QUrl::FullyEncoded).split(u'/');
    const qsizetype song = parts.indexOf(QStringLiteral("song"));
    if (song < 0 || song + 1 >= parts.size()) {
        return std::nullopt;
    }
    const QString& id = parts[song + 1];
    // The plain range test admits ASCII digits alone, unlike QChar::isDigit, which accepts other
    // scripts. lookupURL relies on this, as it puts the id into the query without escaping.
    if (id.isEmpty() || id.size() > 20 ||
        !std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    return id.toStdString();
}

std::optional<Parsed> parse(const std::optional<std::string>& text,
                            const std::vector<std::string>& links, const Settings& settings) {
    // Links handed over separately take precedence over those found in the text. An absent text
    // counts as an empty one.
    std::vector<std::string> candidates = links;
    const std::string shareText = text.value_or(std::string());
    for (auto& found : linksInText(shareText)) {
        candidates.push_back(std::move(found));
    }
    std::optional<std::string> link;
    for (const auto& candidate : candidates) {
        if (isShareLink(candidate, settings)) {
            link = candidate;
            break;
        }
    }
    // Without a service link the text must at least name the service, or ordinary text with a "by"
    // in it would pass as a share.
    if (!link && !containsCaseless(qs(shareText), u"shazam")) {
        return std::nullopt;
    }
    const auto names = titleAndArtist(shareText);
    Parsed parsed;
    if (names) {
        parsed.title = names->first;
        parsed.artist = names->second;
    }
    // A service link is enough by itself, even without an id or names, because resolve can still
    // read the page. The id must be read before the link is moved into the result.
    if (link) {
        parsed.appleId = appleId(*link, settings);
        parsed.link = std::move(link);
        return parsed;
    }
    if (!names) {
        return std::nullopt;
    }
    return parsed;
}

std::string lookupURL(std::string_view id, const Settings& settings) {
    // Trailing slashes are dropped so that a base with or without one gives the same address.
    QByteArray base = settings.lookupBase.toEncoded();
    while (base.endsWith('/')) {
        base.chop(1);
    }
    return base.toStdString() + "/lookup?id=" + std::string(id);
}

std::optional<Song> songFromLookup(std::string_view body) {
    const auto reply = parseJsonBounded(body);
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array()) {
        return std::nullopt;
    }
    // Every result must read as an item: known keys hold strings or null.
    static const char* const keys[] = {"wrapperType",    "trackName",     "artistName",
                                       "collectionName", "artworkUrl100", "previewUrl"};
    // One badly typed field rejects the whole reply, even in an item that stands after the wanted
    // track.
    for (const auto& result : *results) {
        if (!result.is_object()) {
            return std::nullopt;
        }
        for (const char* key : keys) {
            const auto found = result.find(key);
            if (found != result.end() && !found->is_null() && !found->is_string()) {
                return std::nullopt;
            }
        }
    }
    for (const auto& result : *results) {
        // A missing wrapperType compares as none and is skipped like any other kind. The first
        // track decides: if it lacks a title or an artist, later tracks are not tried.
        if (optionalString(result, "wrapperType") != "track") {
            continue;
        }
        const std::string title = trimmed(optionalString(result, "trackName").value_or(""));
        const std::string artist = trimmed(optionalString(result, "artistName").value_or(""));
        if (title.empty() || artist.empty()) {
            return std::nullopt;
        }
        Song song{title, artist, std::nullopt, std::nullopt, std::nullopt};
        if (auto album = optionalString(result, "collectionName");
            album && !trimmed(*album).empty()) {
            song.album = trimmed(*album);
        }
        song.artUrl = WishlistLinks::largeArtworkURL(optionalString(result, "artworkUrl100"));
        if (auto preview = optionalString(result, "previewUrl"); preview && !preview->empty()) {
            song.previewUrl = std::move(preview);
        }
        return song;
    }
    return std::nullopt;
}

std::optional<std::string> metaContent(std::string_view html, std::string_view property) {
    const QString name = QRegularExpression::escape(qs(property));
    // The attributes may stand in either order, so each order has its pattern; in both, group 1 is
    // the content. The name is escaped and must end at a quote, so "og:title" does not match a
    // longer property that begins with it. [^>] keeps a match within one tag.
    const QString patterns[] = {
        QStringLiteral(R"re(<meta[^>]+(?:property|name)\s*=\s*["'])re") + name +
            QStringLiteral(R"re(["'][^>]*content\s*=\s*"([^"]*)")re"),
        QStringLiteral(
            R"re(<meta[^>]+content\s*=\s*"([^"]*)"[^>]*(?:property|name)\s*=\s*["'])re") +
            name + QStringLiteral(R"re(["'])re"),
    };
    const QString page = qs(html);
    for (const QString& source : patterns) {
        const QRegularExpression pattern(source, kCaseless);
        if (!pattern.isValid()) {
            continue;
        }
        const auto match = pattern.match(page);
        if (!match.hasMatch()) {
            continue;
        }
        // Trimming follows decoding because a reference such as "&#32;" turns into a blank.
        std::string content = trimmed(decodeEntities(match.captured(1).toStdString()));
        if (!content.empty()) {
            return content;
        }
    }
    return std::nullopt;
}

std::string decodeEntities(std::string_view text) {
    // Numeric references go first, so one that yields "&" can complete a named reference. With
    // "&amp;" last, "&amp;lt;" ends as the text "&lt;" and not as "<".
    std::string decoded = decodeNumeric(decodeNumeric(std::string(text), true), false);
    replaceAll(decoded, "&quot;", "\"");
    replaceAll(decoded, "&apos;", "'");
    replaceAll(decoded, "&lt;", "<");
    replaceAll(decoded, "&gt;", ">");
    replaceAll(decoded, "&amp;", "&");
    return decoded;
}

std::optional<NamePair> splitPageTitle(std::string_view title) {
    std::string_view text = title;
    if (const size_t cut = text.find(": Song Lyrics"); cut != std::string_view::npos) {
        text = text.substr(0, cut);
    }
    text = trimSpacesAndTabs(text);
    // The last dash splits, so a title may hold one: "One - Live - Trio" splits at 10 into "One -
    // Live" and "Trio".
    const size_t dash = text.rfind(" - ");
    if (dash == std::string_view::npos || dash == 0) {
        return std::nullopt;
    }
    std::string name = trimmed(text.substr(0, dash));
    std::string artist = trimmed(text.substr(dash + 3));
    if (name.empty() || artist.empty()) {
        return std::nullopt;
    }
    return NamePair{std::move(name), std::move(artist)};
}

// The parameters are taken by value so that the coroutine frame owns them across the awaits;
// lookup receives references into it.
QCoro::Task<std::optional<Song>> resolve(Parsed parsed, Fetch fetch, Settings settings) {
    if (parsed.appleId) {
        auto byId = lookup(*parsed.appleId, fetch, settings);
        if (auto song = co_await std::move(byId)) {
            co_return song;
        }
    }
    if (parsed.link) {
        auto fetching = fetch(*parsed.link);
        const auto page = co_await std::move(fetching);
        if (page) {
            const auto pageUrl = metaContent(*page, "og:url");
            const auto pageId = pageUrl ? appleId(*pageUrl, settings) : std::nullopt;
            // An id equal to the one already tried is not looked up twice. When the link gave no
            // id, the page's id differs from none and is tried.
            if (pageId && pageId != parsed.appleId) {
                auto byPage = lookup(*pageId, fetch, settings);
                if (auto song = co_await std::move(byPage)) {
                    co_return song;
                }
            }
            // Names from the share text win over the page's title, which is read just when the
            // text gave none.
            if (!parsed.title) {
                const auto pageTitle = metaContent(*page, "og:title");
                if (const auto names = pageTitle ? splitPageTitle(*pageTitle) : std::nullopt) {
                    co_return Song{names->first, names->second, std::nullopt, std::nullopt,
                                   std::nullopt};
                }
            }
        }
    }
    // The last resort carries names without album, artwork or preview.
    if (parsed.title && parsed.artist) {
        co_return Song{*parsed.title, *parsed.artist, std::nullopt, std::nullopt, std::nullopt};
    }
    co_return std::nullopt;
}

} // namespace vorrata::ShazamShare
