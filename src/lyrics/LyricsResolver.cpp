/*
 * Decides where one song's lyrics come from, without writing anything. Timed text from the sidecar
 * or tag ends the search at once; otherwise the service is asked, and plain local text is the
 * fallback when it has nothing or fails. The result tells the caller what to store or how long to
 * wait.
 */
#include "lyrics/LyricsResolver.h"

#include "base/UnicodeText.h"
#include "lyrics_text/LRC.h"

namespace vorrata {

namespace {

// An empty text counts as absent, so an empty tag cannot hide a sidecar. White space alone is
// kept.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) {
        return std::nullopt;
    }
    return text;
}

bool isLrc(const std::optional<std::string>& text) {
    return text && LRC::parse(*text).has_value();
}

} // namespace

LyricsResolver::LyricsResolver(ReadLyricsSidecar readSidecar, LyricsLookup lookup)
    : mReadSidecar(std::move(readSidecar)), mLookup(std::move(lookup)) {}

// Rounds halves away from zero: 2499 gives 2, 2500 gives 3 and -2500 gives -3. Negating after the
// division keeps the lowest int64_t from overflowing.
int64_t LyricsResolver::roundedSeconds(int64_t durationMs) noexcept {
    return durationMs >= 0 ? (durationMs / 1000) + ((durationMs % 1000) >= 500 ? 1 : 0)
                           : -((-(durationMs / 1000)) + ((-(durationMs % 1000)) >= 500 ? 1 : 0));
}

// The candidate is taken by value so that its strings live in the coroutine frame across the
// look-up.
QCoro::Task<LyricsResolution> LyricsResolver::resolve(LyricsCandidate candidate) const {
    const auto sidecar = nonEmpty(mReadSidecar ? mReadSidecar(candidate.filePath) : std::nullopt);
    const auto tag = nonEmpty(candidate.embedded);
    if (isLrc(sidecar)) {
        co_return LyricsResolution{LyricsResolution::Store{
            LyricsStatus::Found, sidecar, std::nullopt, LyricsSource::Sidecar, std::nullopt}};
    }
    if (isLrc(tag)) {
        co_return LyricsResolution{LyricsResolution::Store{LyricsStatus::Found, tag, std::nullopt,
                                                           LyricsSource::File, std::nullopt}};
    }
    // For plain text the tag comes before the sidecar, the reverse of the order for timed text.
    // The reason set here is replaced by keepLocal.
    std::optional<LyricsResolution::LocalPlain> local;
    if (tag) {
        local = LyricsResolution::LocalPlain{*tag, LyricsSource::File, LocalPlainReason::LookupOff};
    } else if (sidecar) {
        local = LyricsResolution::LocalPlain{*sidecar, LyricsSource::Sidecar,
                                             LocalPlainReason::LookupOff};
    }
    // Returns the local text with the given reason, or `otherwise` when there is none.
    auto keepLocal = [&](LocalPlainReason reason, LyricsResolution otherwise) {
        if (!local) {
            return otherwise;
        }
        local->reason = reason;
        return LyricsResolution{*local};
    };

    // The service answers a request without a title or an artist with 400, a failure; five such
    // songs in a row would end every pass, so they are settled as if lookups were off.
    const bool askable =
        !trimWhiteSpace(candidate.title).empty() && !trimWhiteSpace(candidate.artist).empty();
    if (!mLookup || !askable) {
        co_return keepLocal(LocalPlainReason::LookupOff,
                            LyricsResolution{LyricsResolution::Failed{}});
    }

    LyricsLookupQuery query{candidate.title, candidate.artist,
                            candidate.album.empty() ? std::nullopt
                                                    : std::optional<std::string>(candidate.album),
                            roundedSeconds(candidate.durationMs)};
    const LRCLIBLookup answer = co_await mLookup(std::move(query));
    if (const auto* found = std::get_if<LRCLIBLookup::Found>(&answer.value)) {
        const LyricsPayload payload = lyricsPayload(found->record);
        // A record without usable lyrics is treated like no record at all.
        if (payload.status == LyricsStatus::None) {
            co_return keepLocal(LocalPlainReason::NotFound,
                                LyricsResolution{LyricsResolution::NotFound{}});
        }
        // Lyrics from the service win over plain local text, even if they are plain themselves.
        co_return LyricsResolution{LyricsResolution::Store{
            payload.status, payload.synced, payload.plain, LyricsSource::Lrclib, found->record.id}};
    }
    // The local text is not offered here, so that the caller waits and asks again; the next call
    // reads it anew.
    if (const auto* wait = std::get_if<LRCLIBLookup::RetryAfter>(&answer.value)) {
        co_return LyricsResolution{LyricsResolution::RetryAfter{wait->seconds}};
    }
    if (std::holds_alternative<LRCLIBLookup::NotFound>(answer.value)) {
        co_return keepLocal(LocalPlainReason::NotFound,
                            LyricsResolution{LyricsResolution::NotFound{}});
    }
    // What remains is a failed request. The reason lets the caller count the failure even though
    // local text is kept.
    co_return keepLocal(LocalPlainReason::LookupFailed,
                        LyricsResolution{LyricsResolution::Failed{}});
}

} // namespace vorrata
