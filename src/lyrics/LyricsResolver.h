#pragma once

#include "database/LyricsCandidate.h"
#include "database/LyricsSource.h"
#include "lyrics/LRCLIBClient.h"
#include "lyrics_text/LyricsStatus.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vorrata {

/** Why plain text found on this computer was kept rather than better lyrics. */
enum class LocalPlainReason { LookupOff, LookupFailed, NotFound };

/** What the lyrics pass should do for one song. A plain value; any thread. */
struct LyricsResolution {
    /** Lyrics to write as they are. */
    struct Store {
        LyricsStatus status = LyricsStatus::Found;
        std::optional<std::string> synced;
        std::optional<std::string> plain;
        LyricsSource source = LyricsSource::Lrclib;
        std::optional<int64_t> lrclibId;
        bool operator==(const Store&) const = default;
    };
    /** Untimed text from the file's tag or a sidecar, kept for now. */
    struct LocalPlain {
        std::string text;
        LyricsSource source = LyricsSource::File;
        LocalPlainReason reason = LocalPlainReason::LookupOff;
        bool operator==(const LocalPlain&) const = default;
    };
    /** The service asked to wait this many seconds. */
    struct RetryAfter {
        double seconds = 0;
        bool operator==(const RetryAfter&) const = default;
    };
    /** The service has nothing and nothing was found here. */
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    /** Nothing to store: the lookup failed or is off, and nothing was found here. */
    struct Failed {
        bool operator==(const Failed&) const = default;
    };

    std::variant<Store, LocalPlain, RetryAfter, NotFound, Failed> value = Failed{};

    bool operator==(const LyricsResolution&) const = default;
};

/** One song as the lyrics service is asked for it. */
struct LyricsLookupQuery {
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    /** Whole seconds, rounded half away from zero. */
    int64_t durationSeconds = 0;
    bool operator==(const LyricsLookupQuery&) const = default;
};

/** Asks the service for one song; an empty function means online lookup is off. */
using LyricsLookup = std::function<QCoro::Task<LRCLIBLookup>(LyricsLookupQuery)>;
/** The text of the sidecar of an audio file (see readLyricsSidecar). */
using ReadLyricsSidecar = std::function<std::optional<std::string>(const std::string& audioPath)>;

/**
 * Decides what lyrics to store for one song: timed text from a sidecar, then from the tag, then
 * the service's answer, keeping local plain text when the service has nothing better. Touches no
 * database. Use on one thread at a time; the functions are called on the caller's thread.
 */
class LyricsResolver {
public:
    LyricsResolver(ReadLyricsSidecar readSidecar, LyricsLookup lookup);

    /** Never fails: every problem ends in one of the resolution's cases. */
    QCoro::Task<LyricsResolution> resolve(LyricsCandidate candidate) const;

    /** durationMs / 1000 rounded to whole seconds, halves away from zero. */
    [[nodiscard]] static int64_t roundedSeconds(int64_t durationMs) noexcept;

private:
    ReadLyricsSidecar mReadSidecar;
    LyricsLookup mLookup;
};

} // namespace vorrata
