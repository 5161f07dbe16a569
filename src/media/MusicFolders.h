#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The one spelling a music folder is stored and compared in, and the folders a scan walks.
 * A song's path is its folder's path followed by names, so a folder spelled two ways (through
 * a link, with "..") would give each of its songs two paths, and with them two library rows.
 * Pure functions over the file system as it stands; any thread.
 */
namespace MusicFolders {

/**
 * `path` made absolute, with its symbolic links resolved as far as it exists, without "." or
 * ".." components and without a trailing slash (but for "/" itself). Empty for an empty path.
 * Never throws but bad_alloc.
 */
[[nodiscard]] std::string canonical(std::string_view path);

/** Whether canonical `folder` is `outer` or lies inside it (both canonical). Never throws. */
[[nodiscard]] bool isWithin(std::string_view folder, std::string_view outer) noexcept;

/**
 * Whether canonical `folder` is `outer` or lies inside it on disk: by their spellings, or
 * because `folder` or one of its parents is the same folder as `outer` (the same device and
 * inode), as a folder reached through a bind mount is. Never throws but bad_alloc.
 */
[[nodiscard]] bool liesWithin(const std::string& folder, const std::string& outer);

/**
 * The first of `folders` (compared in canonical form, and on disk as liesWithin does) that
 * canonical `folder` equals or lies inside; absent when it is outside them all. Never throws
 * but bad_alloc.
 */
[[nodiscard]] std::optional<std::string> covering(const std::vector<std::string>& folders,
                                                  std::string_view folder);

/**
 * The folders a scan of `folders` walks: each in canonical form, once, without those that
 * lie inside another (liesWithin: a second mount of a folder is the folder), in the order
 * given; of two that are the same folder the first stays. Never throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> scanRoots(const std::vector<std::string>& folders);

/**
 * The folders of `folders` that scanRoots leaves out as lying inside another, in canonical
 * form and the order given: walked as part of the folder that holds them, each is still a
 * music folder of its own, away or not (a disk mounted in a listed folder, itself listed).
 * Second spellings of one folder are not among them. Never throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> insideOthers(const std::vector<std::string>& folders);

/**
 * The folders no scan enters, whatever music folder holds them or lies inside them: the
 * Trash in the user's data folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), the
 * caches ($XDG_CACHE_HOME, else ~/.cache) and the program's own data folder, each in
 * canonical form. (Hidden folders, the Trash folders at the top of other drives among them,
 * are never entered either; see isHiddenName.) Empty when no home folder is known. Never
 * throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> closedFolders();

/**
 * Whether the music folder `folder` is away as the window tells it: it cannot be opened, or
 * holds nothing but hidden entries (the mount point of a disk not mounted). Never throws.
 */
[[nodiscard]] bool looksAway(const std::string& folder) noexcept;

/**
 * Whether `mountPoint`, a folder where a scan met a disk of its own (another device than its
 * parent folder's), holds no disk now: it is gone (a mount point made for the disk is taken
 * away with it), it is on its parent's device again, or it holds nothing but hidden entries.
 * Never throws but bad_alloc.
 */
[[nodiscard]] bool isUnmounted(const std::string& mountPoint);

/**
 * The innermost of `folders` that holds canonical `path` (by spelling) and is away
 * (looksAway); absent when none is. Never throws but bad_alloc.
 */
[[nodiscard]] std::optional<std::string> awayFolderHolding(const std::vector<std::string>& folders,
                                                           std::string_view path);

/** Whether a folder entry's name makes it hidden: it begins with a dot. Never throws. */
[[nodiscard]] constexpr bool isHiddenName(std::string_view name) noexcept {
    return name.starts_with('.');
}

} // namespace MusicFolders
} // namespace vorrata
