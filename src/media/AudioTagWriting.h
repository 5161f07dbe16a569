#pragma once

#include "media/TagFields.h"

#include <filesystem>

namespace vorrata {

/** Writes tags into one audio file. Implementations are stateless. */
class AudioTagWriting {
public:
    virtual ~AudioTagWriting() = default;

    /**
     * Puts `fields` into the file at `path`. On return the file carries the new tags, or is
     * untouched where the format is accepted without writing. The file is replaced in one
     * step only after the new content was re-read and checked; on any failure it keeps its
     * old bytes and no temporary file is left.
     * Throws TagWriteError, std::system_error (file system) or AudioMetadataError (re-read).
     * Any worker thread; two writes of the same file must not overlap.
     */
    virtual void write(const TagFields& fields, const std::filesystem::path& path) const = 0;
};

} // namespace vorrata
