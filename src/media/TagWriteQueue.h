#pragma once

#include "database/TagWriteStore.h"
#include "media/AudioTagWriting.h"
#include "media/TagFields.h"

#include <mutex>

namespace vorrata {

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
     * returns at once. Throws what TagWriteStore::pendingTagWrites throws when the list
     * cannot be read; nothing more is written then. Blocks; any worker thread.
     */
    void writePendingTags(TagWriteStore& writer, const AudioTagWriting& tagWriter);

private:
    /** Leaves the run when no new request came; false means run again. */
    bool finishRun();

    std::mutex mMutex;
    bool mRunning = false;  // guarded by mMutex
    bool mRunAgain = false; // guarded by mMutex
};

} // namespace vorrata
