#pragma once

#include "library/LibraryEdit.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/** The first edits of a batch: as many, in its order, as one upload of edits settles. */
struct LibraryEditBatchStart {
    /** How an edit of `edits` was read. */
    enum class Reading {
        /** Whole. */
        Whole,
        /**
         * It alone holds more values than the bound: read for its id and type alone (its change
         * an Unknown of its type). No upload could ever settle more of it.
         */
        PastValues,
        /**
         * Its own fields cannot be read (one missing, or of another type, a number that is no
         * 64-bit integer): read for its id alone, its change an Unknown of no type.
         */
        Unreadable,
        /** Read as Unreadable or PastValues, but it names no id (the edit's id is empty). */
        NoId,
    };

    /** The edits read, in the batch's order. */
    std::vector<LibraryEdit> edits;
    /** One per edit of `edits`. */
    std::vector<Reading> readings;
    /** One per edit of `edits`: for one not read whole, what could not be read; else empty. */
    std::vector<std::string> problems;
    /** The edits after those, left unread for a later upload. */
    size_t leftOver = 0;
};

/** How libraryEditBatchStartFromJsonText reads a text beyond its bound. */
struct BatchStartOptions {
    /**
     * The text is only the first part of the batch, cut anywhere: an edit the cut ends is left
     * over, or, when it is the first edit and so alone larger than what was kept, read for its
     * id alone (as one past the values).
     */
    bool cut = false;
    /** Each edit's "track" is passed over unread, for a reader that keeps none. */
    bool withoutTracks = false;
};

/**
 * Reads a batch text ({"edits": [...]}) as LibraryEditBatch does, building one edit's tree at
 * a time and only while the edits read so far hold at most `maxValues` JSON values (each
 * container, string, number and literal; keys aside): the edit that would take them past it,
 * and every edit after it, is counted in `leftOver` and not built. Each edit stands alone: one
 * whose fields cannot be read is kept as Unreadable and the edits after it are read on. Text
 * that JSON cannot carry inside a string is read as repairedJsonText makes it. The whole text
 * is still read as JSON (up to a cut), so that a text that is not JSON, or nests deeper than
 * the edit readers allow, is refused as a whole. Throws LibraryEditJsonError when the text is
 * not JSON or is no batch (no object, or its "edits" no array); edits left over are not looked
 * into. Pure; any thread.
 */
[[nodiscard]] LibraryEditBatchStart
libraryEditBatchStartFromJsonText(std::string_view text, size_t maxValues,
                                  const BatchStartOptions& options = {});

} // namespace vorrata
