#pragma once

#include <filesystem>
#include <string>

namespace vorrata {

class DeviceSyncReader;
class ManifestReader;

/**
 * The catalog a phone chooses what to sync from: every artist, album, active playlist and song
 * of the library, sorted by lower-cased name (songs by artist, album, then title; canonical
 * code point order, stable), with the device's selection, conversion settings, the offered
 * bit rates and `canChooseSync`. Lists the two folders once each. Throws the first failing
 * read's error; no document then. Blocks on the readers; any thread.
 */
[[nodiscard]] std::string buildCatalog(ManifestReader& manifest, DeviceSyncReader& choices,
                                       const std::filesystem::path& artDir,
                                       const std::filesystem::path& artistImageDir,
                                       const std::string& deviceId, bool canChooseSync);

} // namespace vorrata
