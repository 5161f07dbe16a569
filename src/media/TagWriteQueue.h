#pragma once

#include "database/TagWriteStore.h"
#include "media/AudioTagWriting.h"
#include "media/TagFields.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace vorrata {

/** Why a file could not take its tags, in the words a person acts on. */
enum class TagWriteProblem {
    ReadOnly, // the file, its folder or its disk refuses changes (locked, read-only mount)
    Missing,  // no file at the song's path any more
    DiskFull, // no room for the rewritten copy
    Other,    // damaged, changed meanwhile, or what the system said
};

/** The problem an error of a tag write stands for. Never throws. */
[[nodiscard]] TagWriteProblem tagWriteProblem(const std::exception& error) noexcept;

/** A song whose file kept its old tags in a run, and why. */
struct TagWriteFailure {
    std::string songId;
    std::string filePath;
    TagWriteProblem problem = TagWriteProblem::Other;
    std::string detail; // the error's own text, for the log and what Other stands for

    bool operator==(const TagWriteFailure&) const = default;
};

/** Who asks for a run of the waiting tag writes. */
enum class TagWriteRequest {
    Asked,    // the person: a save, Try Again
    OnItsOwn, // the program: at start, after a scan; a file not there now is left for later
};

/**
 * What one request for a run met: the songs whose files still could not be written when the
 * run ended (each once, in list order). A request handed to a run already going on learns
 * nothing here: that run's report covers it.
 */
struct TagWriteReport {
    bool handedOver = false;
    std::vector<TagWriteFailure> failures;
    /** Whether the last pass served a request the person made (TagWriteRequest::Asked). */
    bool asked = true;
    /** Songs the last pass left for later, not tried: no file at their path (a disk away). */
    std::vector<std::string> leftForLater = {};
};

/**
 * The values a flagged song's file is given: the row's tag columns, and as artwork the whole
 * content of the file named by its art path (absent when there is none or it cannot be
 * read). Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] TagFields pendingTagFields(const TagColumns& columns);

/**
 * Carries the database values of the songs flagged for a tag write into their files, one
 * file at a time, and records each success. Runs never overlap: a run asked for while one is
 * going on is handed to that run, which reads the list once more when it ends, so every
 * edit stored before the request reaches its file. One object per library.
 */
class TagWriteQueue {
public:
    /**
     * Writes every flagged song with `tagWriter` and records it through `writer`. A song
     * whose write or record fails is logged ("[TagWriteQueue] write failed for PATH: ERROR")
     * and stays flagged for a later run. A song whose album art is no readable image gets its
     * texts written, keeps the pictures its file has, is logged ("[TagWriteQueue] artwork
     * left unchanged for PATH: unreadable artwork") and is recorded as written. When a run is
     * already going on (on any thread, or this one from inside a write), asks it to run again and
     * returns at once, reporting it handed over. The report names the files whose write
     * failed in the run's last pass over the list (a song written by a later pass is not
     * named; one whose record failed after a written file is only logged). Throws what
     * TagWriteStore::pendingTagWrites throws when the list cannot be read; nothing more is
     * written then. A pass that serves only requests made OnItsOwn leaves the songs that have
     * no file at their path untried and unlogged (leftForLater); a pass that serves a request
     * the person made tries every song. Blocks; any worker thread.
     */
    TagWriteReport writePendingTags(TagWriteStore& writer, const AudioTagWriting& tagWriter,
                                    TagWriteRequest request = TagWriteRequest::Asked);

private:
    /** Leaves the run when no new request came; false means run again. */
    bool finishRun();

    std::mutex mMutex;
    bool mRunning = false;  // guarded by mMutex
    bool mRunAgain = false; // guarded by mMutex
    bool mAsked = false;    // guarded by mMutex: the run serves a request the person made
};

} // namespace vorrata
