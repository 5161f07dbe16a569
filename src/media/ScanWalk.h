#pragma once

#include "base/FileTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/** An admitted extension (lower case) with the MIME type each file of it gets. */
struct AudioMimeType {
    std::string_view extension;
    std::string_view mimeType;
};
inline constexpr AudioMimeType kAudioMimeTypes[] = {
    {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"flac", "audio/flac"},
    {"wav", "audio/wav"},  {"aac", "audio/aac"},
};

/**
 * What a walk of music folders found, in the order of a depth-first walk that descends into a
 * folder where it is met, each folder's entries in the order the file system lists them. Paths
 * are plain strings: a std::filesystem::path also holds its parsed components, which for a
 * large library costs more time and memory than everything else the walk does.
 */
struct WalkedFiles {
    std::vector<std::string> paths;
    /** Each file's stamp as the walk saw it, when asked for; absent where it could not be read. */
    std::vector<std::optional<FileStamp>> stamps;
    /**
     * The roots, as given, that could not be opened or hold nothing but hidden entries (the
     * empty mount point of a disk not mounted). Roots the walk never enters (a closed folder)
     * and a root met again under another path are not among them.
     */
    std::vector<std::string> emptyRoots;
    /** The links to folders the walk met and did not follow, in walk order. */
    std::vector<std::string> folderLinks;
    /**
     * The folders the walk met on another device than the folder that holds them (a disk
     * mounted there), a root among them when it is one, in walk order.
     */
    std::vector<std::string> mountPoints;
};

/**
 * The audio files under `roots`, the walk LibraryScanner::audioFiles describes, with each
 * file's stamp when `withStamps`. The folders are listed as parallel tasks of the calling
 * thread's task arena; the result does not depend on how many run at once. Never throws but
 * bad_alloc.
 */
[[nodiscard]] WalkedFiles walkMusicFolders(const std::vector<std::string>& roots, bool withStamps);

/**
 * The music folders that are away after `walked`, the walk of `roots`: the roots it found empty
 * or could not open (emptyRoots), each folder of `inside` (listed music folders that lie inside
 * the roots, walked with them) that is not there or holds nothing but hidden entries, and each
 * of `mountedBefore` (where an earlier walk met a disk of its own) inside a root that holds no
 * disk now (MusicFolders::isUnmounted). Each once, in that order. Never throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> awayFolders(const WalkedFiles& walked,
                                                   const std::vector<std::string>& roots,
                                                   const std::vector<std::string>& inside,
                                                   const std::vector<std::string>& mountedBefore);

/** The MIME type of a file name by its lower-cased extension (kAudioMimeTypes). */
[[nodiscard]] std::optional<std::string_view> audioMimeTypeOfName(std::string_view name);

} // namespace vorrata
