#pragma once

#include "media/TagFields.h"

#include <filesystem>

namespace vorrata {

/**
 * The re-read check of newly written content: reads `path` with the tag reader and compares
 * the written title, artist and album, each trimmed as the reader trims, with what comes back
 * (canonically equivalent Unicode counts as equal). Throws TagWriteError(verificationFailed)
 * on a zero duration or the first mismatch, AudioMetadataError when the file cannot be read.
 * Any worker thread.
 */
void verifyWrittenTags(const std::filesystem::path& path, const TagFields& fields);

} // namespace vorrata
