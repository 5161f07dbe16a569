#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace vorrata {

/** An archive that cannot or may not be unpacked; `what()` says why in one plain sentence. */
class UnpackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UnpackLimits {
    uint64_t maxEntries = 20000;
    uint64_t maxBytes = uint64_t{1} << 30;
};

/**
 * Unpacks the archive at `archive` (any format and compression libarchive reads) into the
 * folder `into`, which must not exist yet and is created. Only regular files, folders and
 * relative symbolic links whose target stays inside are taken; an absolute path, a ".."
 * part, a hard link, a device, a pipe or a set-user or set-group bit refuses the whole
 * archive, as does passing the limits. On any failure `into` is removed again. Any thread.
 */
void unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& into,
                   const UnpackLimits& limits = {});

} // namespace vorrata
