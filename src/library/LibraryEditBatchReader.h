#pragma once

#include "library/LibraryEdit.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorrata {

/** The first edits of a batch: as many, in its order, as one upload of edits settles. */
struct LibraryEditBatchStart {
    /**
     * The edits read, in the batch's order. An edit that alone holds more values than the
     * bound is read for its id alone (its change an Unknown of its type) and marked in
     * `pastValues`: no upload could ever settle more of it.
     */
    std::vector<LibraryEdit> edits;
    /** One flag per edit of `edits`. */
    std::vector<bool> pastValues;
    /** The edits after those, left unread for a later upload. */
    size_t leftOver = 0;
};

/**
 * Reads a batch text ({"edits": [...]}) as LibraryEditBatch does, building one edit's tree at
 * a time and only while the edits read so far hold at most `maxValues` JSON values (each
 * container, string, number and literal; keys aside): the edit that would take them past it,
 * and every edit after it, is counted in `leftOver` and not built. The whole text is still
 * read as JSON, so that a text that is not JSON, or nests deeper than the edit readers allow,
 * is refused as a whole. Throws LibraryEditJsonError when the text is not JSON, is no batch,
 * or one of the edits read is malformed; edits left over are not looked into. Pure; any
 * thread.
 */
[[nodiscard]] LibraryEditBatchStart libraryEditBatchStartFromJsonText(std::string_view text,
                                                                      size_t maxValues);

} // namespace vorrata
