#pragma once

#include "library/ScanResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * A scanned song at `path` with ids derived from its names as the scanner derives them, a
 * fresh upper-case id, and a file stamp of `modified` ms and `size` bytes.
 */
[[nodiscard]] ScannedSong scannedSong(const std::string& path, const std::string& title,
                                      const std::string& artist = "Artist",
                                      const std::string& album = "Album",
                                      int64_t modified = 1700000000000, int64_t size = 1000);

/** A scan result of the songs, with their albums and artists as the scanner forms them. */
[[nodiscard]] ScanResult scanOf(std::vector<ScannedSong> songs);

} // namespace vorrata::test
