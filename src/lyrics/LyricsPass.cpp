/*
 * Works through the songs that need lyrics one at a time: pick a song, resolve it, write the
 * result, report, then pause if the service was asked. With lookups on, a first sweep stores local
 * lyrics without the network, and the main loop then takes what is still due. Both loops draw from
 * nextCandidate, which asks the database again before it hands out a song, because rows can change
 * while the pass waits. A set of song ids keeps songs that stay due from being taken endlessly.
 */
#include "lyrics/LyricsPass.h"

#include "base/Log.h"
#include "database/LyricsCandidateReader.h"
#include "database/LyricsResultStore.h"
#include "library/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

namespace vorrata {

namespace {

// A pass runs inside the lyrics job and speaks for it.
constexpr std::string_view kComponent = "LyricsPass";
constexpr double kMaxWaitSeconds = 3600;
constexpr double kFallbackWaitSeconds = 60;

// The event is taken by reference, which holds because callers await the returned task in the same
// expression.
QCoro::Task<void> report(const std::function<QCoro::Task<void>(int64_t)>& event, int64_t value) {
    if (event) {
        co_await event(value);
    }
}

} // namespace

LyricsPass::LyricsPass(Services services) : mServices(std::move(services)) {}

std::chrono::nanoseconds LyricsPass::retryWait(double seconds, double factor) noexcept {
    double wait = seconds * factor;
    // NaN has to be replaced before the clamp: its comparisons are all false, so it would pass
    // through and make the integer conversion undefined. Infinity is simply clamped to 3600 s, and
    // a negative wait to 0. For example, 10 s with factor 1.3 gives 13 s.
    if (std::isnan(wait)) {
        wait = kFallbackWaitSeconds;
    }
    wait = std::clamp(wait, 0.0, kMaxWaitSeconds);
    return std::chrono::nanoseconds(static_cast<int64_t>(wait * 1e9));
}

std::optional<LyricsCandidate>
LyricsPass::nextCandidate(LyricsPriorityQueue& queue, Page& page,
                          const std::unordered_set<std::string>& handled, bool lookupEnabled) {
    LyricsCandidateReader& reader = mServices.reader;
    // Popping is final: an id skipped or failed here does not return to the queue, though a page
    // may still bring the song.
    while (auto id = queue.pop()) {
        if (handled.contains(*id)) {
            continue;
        }
        try {
            if (!reader.needsLyrics(*id, mServices.now(), lookupEnabled)) {
                continue;
            }
            auto candidate = reader.lyricsCandidate(*id);
            if (!candidate) {
                continue;
            }
            // The song may also wait in the page read earlier; removing it there keeps it from
            // getting a second turn.
            auto same = [&](const LyricsCandidate& c) { return c.songId == *id; };
            std::erase_if(page.entries, same);
            std::erase_if(page.failed, same);
            return candidate;
        } catch (const std::exception&) {
            // An unreadable id is dropped like one that no longer needs lyrics.
            logCaught(kComponent, "reading queued song " + *id + " failed; dropping it");
        }
    }
    // One call reads at most one page. If none of its entries can be used, the search ends, so
    // songs that keep failing to read cannot hold the loop forever.
    bool pageRead = false;
    for (;;) {
        if (page.entries.empty()) {
            if (pageRead) {
                return std::nullopt;
            }
            pageRead = true;
            LyricsCandidatePage read;
            try {
                read = reader.lyricsCandidates(mServices.now(), kPageSize, true, lookupEnabled,
                                               page.end);
            } catch (const std::exception&) {
                // An unread page ends the pass as an empty one would; the next pass reads again.
                logCaught(kComponent, "reading a page of songs without lyrics failed");
                return std::nullopt;
            }
            // A read without an end keeps the former place, so the next page does not start from
            // the beginning again.
            if (read.end) {
                page.end = std::move(read.end);
            }
            // Those that failed lie before where the page starts, so they still come first.
            auto fresh = std::exchange(page.failed, {});
            std::move(read.candidates.begin(), read.candidates.end(), std::back_inserter(fresh));
            for (auto& candidate : fresh) {
                // Filtering at load time is enough: an entry leaves the page when it is taken, and
                // a song taken from the queue is erased from it.
                if (!handled.contains(candidate.songId)) {
                    page.entries.push_back(std::move(candidate));
                }
            }
            if (page.entries.empty()) {
                return std::nullopt;
            }
        }
        LyricsCandidate entry = std::move(page.entries.front());
        page.entries.pop_front();
        try {
            // The page is a snapshot that may be many waits old, so the song is checked again and
            // read afresh. The later write then works from current values.
            if (reader.needsLyrics(entry.songId, mServices.now(), lookupEnabled)) {
                if (auto fresh = reader.lyricsCandidate(entry.songId)) {
                    return fresh;
                }
            }
        } catch (const std::exception&) {
            // Passed over for now: the rest of the page goes on, and it comes again with the next.
            logCaught(kComponent, "reading song " + entry.songId + " failed; dropping it");
            page.failed.push_back(std::move(entry));
        }
    }
}

// `events` and `done` refer to the caller's variables, so the caller has to await the task while
// they live. Songs that cannot be settled here are left for the main loop.
QCoro::Task<bool> LyricsPass::storeLocalLyrics(const LyricsPassEvents& events,
                                               std::stop_token stop, int64_t& done) {
    // The queued songs are taken with the rest here: the queue keeps them first for the service.
    LyricsPriorityQueue noQueue;
    // Without a lookup, resolving can only give timed local text, plain local text or a failure,
    // never a rate limit.
    const LyricsResolver local(mServices.readSidecar, {});
    std::unordered_set<std::string> seen;
    Page page;
    for (;;) {
        if (stop.stop_requested()) {
            co_return false;
        }
        auto next = nextCandidate(noQueue, page, seen, false);
        if (!next) {
            co_return true;
        }
        const LyricsCandidate candidate = std::move(*next);
        // Marked before the attempt, so a song that stays due afterwards is still tried only once
        // in this sweep.
        seen.insert(candidate.songId);
        const LyricsResolution resolution = co_await local.resolve(candidate);
        std::optional<LyricsJobWrite> outcome;
        bool settled = false;
        try {
            if (const auto* store = std::get_if<LyricsResolution::Store>(&resolution.value)) {
                outcome = mServices.results.storeLyricsResult(
                    candidate, store->status, store->synced, store->plain, store->source,
                    store->lrclibId, mServices.now());
                settled = true;
            } else if (const auto* plain =
                           std::get_if<LyricsResolution::LocalPlain>(&resolution.value)) {
                // Stored unchecked: the service is still asked for timed lyrics below.
                outcome = mServices.results.storeLyricsResult(candidate, LyricsStatus::Found,
                                                              std::nullopt, plain->text,
                                                              plain->source, std::nullopt, 0);
            }
        } catch (const std::exception&) {
            // Left for the look-ups below, which resolve it again.
            logCaught(kComponent, "storing the local lyrics of " + candidate.songId + " failed");
            continue;
        }
        // This also holds when nothing was stored, since an empty outcome differs from Written.
        // The song is then not announced and the main loop takes it.
        if (outcome != LyricsJobWrite::Written) {
            continue;
        }
        if (events.resolved) {
            co_await events.resolved(candidate.songId);
        }
        // Timed lyrics leave the due songs for good; kept plain text is looked at again below.
        if (settled) {
            co_await report(events.done, ++done);
        }
    }
}

QCoro::Task<LyricsPassEnding> LyricsPass::run(LyricsPriorityQueue& queue, LyricsPassEvents events,
                                              std::stop_token stop) {
    // Set when the service was asked for the current song: it decides the gap after the song and
    // whether a failure streak is reset.
    bool asked = false;
    LyricsLookup lookup;
    // An empty lookup must not be wrapped: the wrapper would be callable, and lookups would seem
    // to be on. The wrapper refers to `asked`, which lives in this coroutine's frame as long as
    // the resolver does.
    if (mServices.lookup) {
        lookup = [&asked, inner = mServices.lookup](LyricsLookupQuery query) {
            asked = true;
            return inner(std::move(query));
        };
    }
    const bool lookupEnabled = static_cast<bool>(lookup);
    const LyricsResolver resolver(mServices.readSidecar, lookup);

    int64_t total = 0;
    try {
        total = mServices.reader.lyricsCandidateCount(mServices.now(), lookupEnabled);
    } catch (const std::exception&) {
        // The count only feeds the progress; the pass itself goes on.
        logCaught(kComponent, "counting the songs without lyrics failed");
    }
    co_await report(events.total, total);

    int64_t done = 0;
    if (lookupEnabled) {
        auto stored = storeLocalLyrics(events, stop, done);
        if (!co_await std::move(stored)) {
            co_return LyricsPassEnding::Cancelled;
        }
    }

    // `handled` holds songs that are not to be taken again in this pass; `requeued` holds those
    // that have used their one extra turn after a change.
    std::unordered_set<std::string> handled;
    std::unordered_set<std::string> requeued;
    Page page;
    int64_t failures = 0;
    for (;;) {
        if (stop.stop_requested()) {
            co_return LyricsPassEnding::Cancelled;
        }
        auto next = nextCandidate(queue, page, handled, lookupEnabled);
        if (!next) {
            co_return LyricsPassEnding::Finished;
        }
        const LyricsCandidate candidate = std::move(*next);
        // Reset before resolving, so a song settled from its sidecar or tag causes no pause and
        // leaves the failure streak as it was.
        asked = false;
        LyricsResolution resolution = co_await resolver.resolve(candidate);
        // Up to five repeats follow the first attempt, so one song can be resolved six times. The
        // wait may end early on a stop, which the check after the loop catches.
        for (int retries = 0;
             std::holds_alternative<LyricsResolution::RetryAfter>(resolution.value) &&
             !stop.stop_requested() && retries < kMaxRetries;
             ++retries) {
            const double seconds = std::get<LyricsResolution::RetryAfter>(resolution.value).seconds;
            // A limit of 10 s becomes a wait between 10 and 13 s.
            const double factor = 1.0 + 0.3 * mServices.random.unitReal();
            co_await mServices.sleep(retryWait(seconds, factor), stop);
            resolution = co_await resolver.resolve(candidate);
        }
        // Checked before any write, so the result of a look-up cut short by the stop is neither
        // stored nor counted as a failure.
        if (stop.stop_requested()) {
            co_return LyricsPassEnding::Cancelled;
        }

        // `failure` feeds the streak that can end the pass; `joinsHandled` keeps out a song whose
        // row would still be due after this turn.
        bool failure = false;
        bool joinsHandled = false;
        std::optional<LyricsJobWrite> outcome;
        const int64_t now = mServices.now();
        try {
            if (const auto* store = std::get_if<LyricsResolution::Store>(&resolution.value)) {
                outcome = mServices.results.storeLyricsResult(candidate, store->status,
                                                              store->synced, store->plain,
                                                              store->source, store->lrclibId, now);
            } else if (const auto* local =
                           std::get_if<LyricsResolution::LocalPlain>(&resolution.value)) {
                // A "not found" from the service stores the text with the current time. A failed
                // look-up stores it with 0, sets the song aside and counts as a failure; with
                // lookups off the same happens without the failure.
                const bool checked = local->reason == LocalPlainReason::NotFound;
                joinsHandled = !checked;
                failure = local->reason == LocalPlainReason::LookupFailed;
                // Kept local text stored unchecked (0) is due again as soon as lookups are on.
                outcome = mServices.results.storeLyricsResult(
                    candidate, LyricsStatus::Found, std::nullopt, local->text, local->source,
                    std::nullopt, checked ? now : 0);
            } else if (std::holds_alternative<LyricsResolution::NotFound>(resolution.value)) {
                outcome = mServices.results.markLyricsNotFound(candidate, now);
            } else if (std::holds_alternative<LyricsResolution::RetryAfter>(resolution.value)) {
                // Still rate limited after the last repeat: nothing is written, and it counts like
                // any other failure.
                joinsHandled = true;
                failure = true;
            } else {
                joinsHandled = true;
                // Nothing found and nobody asked is no failure. Otherwise five songs without local
                // lyrics would end a pass that runs with lookups off.
                failure = asked;
            }
        } catch (const std::exception&) {
            // The song is passed over for this pass; the next pass finds it still due.
            logCaught(kComponent, "storing the lyrics of " + candidate.songId + " failed");
            joinsHandled = true;
            outcome.reset();
        }
        if (joinsHandled) {
            handled.insert(candidate.songId);
        }

        if (outcome == LyricsJobWrite::Written) {
            if (events.resolved) {
                co_await events.resolved(candidate.songId);
            }
        } else if (outcome == LyricsJobWrite::SongChanged) {
            // The song changed between reading and writing, so it goes to the front of the queue
            // to be read again. A second change sets it aside, which keeps a song under constant
            // edits from looping.
            if (requeued.insert(candidate.songId).second) {
                queue.push({candidate.songId});
            } else {
                handled.insert(candidate.songId);
            }
        }

        // After four failures, a song settled locally leaves the count at four, while an answered
        // look-up sets it to zero. The fifth failure returns before its song is reported as done.
        if (failure) {
            if (++failures >= kMaxFailures) {
                co_return LyricsPassEnding::GaveUp;
            }
        } else if (asked) {
            failures = 0;
        }
        co_await report(events.done, ++done);
        // Only the service needs the pause; local songs follow each other at once. A stop during
        // it is seen at the top of the loop.
        if (asked) {
            co_await mServices.sleep(mServices.requestGap, stop);
        }
    }
}

} // namespace vorrata
