#pragma once

#include "lyrics/LRCLIBClient.h"
#include "lyrics/LyricsPriorityQueue.h"
#include "lyrics/LyricsResolver.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class LyricsCandidateReader;
class LyricsResultStore;
class RandomSource;

/** How a lyrics pass ended. */
enum class LyricsPassEnding {
    /** No song left that needs lyrics. */
    Finished,
    /** The stop was requested. */
    Cancelled,
    /** Five failures in a row. */
    GaveUp,
};

/** The progress of a pass; each is awaited before the pass goes on. Empty ones are skipped. */
struct LyricsPassEvents {
    /** How many songs the pass expects to look at; once per pass. */
    std::function<QCoro::Task<void>(int64_t)> total;
    /** How many songs it has finished (1 after the first). */
    std::function<QCoro::Task<void>(int64_t)> done;
    /** The song whose lyrics row was just written. */
    std::function<QCoro::Task<void>(std::string)> resolved;
};

/**
 * One run over the songs that still need lyrics, the queued ids first. With lookups on, every
 * song without lyrics first takes what lies on this computer (its sidecar, then its tag), so
 * none of them waits for the network; then each song still due is resolved (sidecar, tag, then
 * the service) and the result written through the writer's checked writes.
 * After a song that asked the service it waits the request gap; a rate limit is honoured with a
 * randomly stretched wait (at most 3600 s) up to five times per song; five failures in a row end
 * the run. Nothing is written for a song once the stop is seen.
 *
 * Runs as a coroutine on one thread, which must be the thread of the lookup's transport; the
 * database calls run synchronously there. The collaborators must outlive the run.
 */
class LyricsPass {
public:
    struct Services {
        LyricsResultStore& results;
        LyricsCandidateReader& reader;
        ReadLyricsSidecar readSidecar;
        /** Empty: lookups are off. */
        LyricsLookup lookup;
        std::chrono::nanoseconds requestGap{350'000'000};
        /** Waits; returns early when the stop is requested. */
        LRCLIBClient::Sleep sleep;
        /** Whole seconds since 1970. */
        std::function<int64_t()> now;
        RandomSource& random;
    };

    explicit LyricsPass(Services services);

    /** Runs until no song is left, the stop is requested or five failures in a row. */
    QCoro::Task<LyricsPassEnding> run(LyricsPriorityQueue& queue, LyricsPassEvents events,
                                      std::stop_token stop);

    /**
     * The wait for a rate limit of `seconds` stretched by `factor` (1.0 to 1.3): never negative,
     * at most 3600 s, and a number that is not finite counts as 60 s. Never throws.
     */
    [[nodiscard]] static std::chrono::nanoseconds retryWait(double seconds, double factor) noexcept;

    static constexpr int kMaxRetries = 5;
    static constexpr int kMaxFailures = 5;
    static constexpr int64_t kPageSize = 50;

private:
    /** Stores the sidecar and tag lyrics of every song without lyrics; false once stopped. */
    QCoro::Task<bool> storeLocalLyrics(const LyricsPassEvents& events, std::stop_token stop,
                                       int64_t& done);
    /** The songs of the run's last page read that are still to be taken. */
    struct Page {
        std::deque<LyricsCandidate> entries;
        /** Entries whose read failed: they come again, first, with the next page. */
        std::vector<LyricsCandidate> failed;
        /** Where the last page read ended; the next one starts after it. */
        std::optional<LyricsCandidatePlace> end;
    };

    std::optional<LyricsCandidate> nextCandidate(LyricsPriorityQueue& queue, Page& page,
                                                 const std::unordered_set<std::string>& handled,
                                                 bool lookupEnabled);

    Services mServices;
};

} // namespace vorrata
